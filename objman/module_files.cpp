#include "objman/module_files.h"

#include <random>
#include <system_error>

#include "platform/platform.h"
#include "platform/stream_path.h"

namespace fs = std::filesystem;

t_file_stamp stamp_of(const std::string& path) {
  t_file_stamp stamp;
  if (!platform::regular_file_state(path, stamp.size, stamp.written) || !platform::file_identity(path, stamp.identity))
    return stamp;
  stamp.exists = true;
  return stamp;
}

bool t_module_copies::make_folder(std::string& reason) {
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) {
    reason = "no folder for temporary files (" + error.message() + ")";
    return false;
  }
  // A name nobody holds: a folder that exists already (another engine's, or one laid in wait) is
  // never taken over.
  std::random_device entropy;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path candidate = temporary / ("vek1-modules-" + std::to_string(entropy()));
    if (fs::create_directory(candidate, error)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, error);
      folder_ = candidate;
      return true;
    }
  }
  reason = "cannot make a folder for the copies in " + platform::from_stream_path(temporary) +
           (error ? " (" + error.message() + ")" : std::string());
  return false;
}

std::string t_module_copies::copy(const std::string& path, t_file_stamp& stamp, std::string& reason) {
  stamp = stamp_of(path);
  if (!stamp.exists) {
    reason = "no such file, or not a regular one";
    return {};
  }
  if (folder_.empty() && !make_folder(reason)) return {};
  const fs::path source(platform::stream_path(path));
  const fs::path place = folder_ / std::to_string(made_++);
  std::error_code error;
  if (!fs::create_directory(place, error)) {
    reason = "cannot make " + platform::from_stream_path(place) + (error ? " (" + error.message() + ")" : std::string());
    return {};
  }
  const fs::path target = place / source.filename();
  if (!fs::copy_file(source, target, error)) {
    fs::remove_all(place, error);
    reason = "cannot copy it to " + platform::from_stream_path(target) + " (" + error.message() + ")";
    return {};
  }
  return platform::from_stream_path(target);
}

void t_module_copies::remove(const std::string& copy) noexcept {
  if (copy.empty() || folder_.empty()) return;
  std::error_code error;
  fs::remove_all(platform::stream_path(copy).parent_path(), error);
}

void t_module_copies::clear() noexcept {
  if (folder_.empty()) return;
  std::error_code error;
  fs::remove_all(folder_, error);
  folder_.clear();
}
