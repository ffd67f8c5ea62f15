// dot's files: a folder of the console's own under the temporary folder, made new, with the
// graph's text for dot to read and the picture dot writes; removed with everything in it. Nothing
// dot does there can reach a file of the user's or wait on one.
#pragma once

#include <filesystem>
#include <string>

class t_dot_files {
public:
  t_dot_files();
  ~t_dot_files();
  t_dot_files(const t_dot_files&) = delete;
  t_dot_files& operator=(const t_dot_files&) = delete;

  // The folder was made; else `why` says why not.
  bool made() const { return !folder_.empty(); }
  const std::string& why() const { return why_; }
  std::string input() const { return (folder_ / "graph.dot").string(); }
  std::string output() const { return (folder_ / "picture").string(); }

  // The graph's text into input(); false with `why` when it could not be written whole.
  bool write_input(const std::string& text, std::string& why) const;
  // The picture from output(); false with `why` when it could not be read.
  bool read_output(std::string& picture, std::string& why) const;

private:
  std::filesystem::path folder_;
  std::string why_;
};
