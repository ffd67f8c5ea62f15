// A fresh folder of the test's own under the system's temporary folder.
#pragma once

#include <filesystem>
#include <string>

#include "host/scratch_folder.h"

namespace test_support {

// A folder with a unique name, removed with everything in it, read-only leftovers included.
class t_temp_folder {
public:
  t_temp_folder();
  t_temp_folder(const t_temp_folder&) = delete;
  t_temp_folder& operator=(const t_temp_folder&) = delete;

  const std::filesystem::path& path() const { return root_; }
  // The path of `relative` inside the folder, in the form the engine's interfaces take.
  std::string operator/(const std::string& relative) const { return (root_ / relative).string(); }

  // Writes a file at `relative`, making the folders on its way.
  void write(const std::string& relative, const std::string& content) const;
  // The bytes of the file at `relative`, empty when there is none.
  std::string read(const std::string& relative) const;
  bool has(const std::string& relative) const;
  // Copies `source` to `relative`, making the folders on its way.
  void copy_in(const std::filesystem::path& source, const std::string& relative) const;

private:
  h_scratch_folder folder_{"vek_test"};  // the test host's, made at once here
  std::filesystem::path root_;
};

}  // namespace test_support
