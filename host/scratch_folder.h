// The host's scratch folder: a folder of a unique name under the system's temporary folder, made
// on first use and removed with everything in it.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

class h_scratch_folder {
public:
  // stem begins the folder's name.
  explicit h_scratch_folder(std::string stem = "vek_host") : stem_(std::move(stem)) {}
  h_scratch_folder(const h_scratch_folder&) = delete;
  h_scratch_folder& operator=(const h_scratch_folder&) = delete;
  ~h_scratch_folder() { remove(); }

  // The folder, made now if it is not yet.
  const std::filesystem::path& path();
  // Removes the folder, read-only leftovers included; nothing when none was made.
  void remove() noexcept;

private:
  std::string stem_;
  std::filesystem::path root_;
};
