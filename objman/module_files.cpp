#include "objman/module_files.h"

#include <random>

#include "platform/platform.h"
#include "platform/stream_path.h"

namespace fs = std::filesystem;

namespace {

// The copies folders' names, by which the start finds those that engines left behind.
constexpr const char* folder_prefix = "vek1-modules-";

// The user's own folder, so that the start's look for copies left behind lists only this user's
// few entries, never the whole of the system's temporary folder.
fs::path temporary_folder(std::string& reason) {
  std::string folder, error;
  if (platform::user_folder(folder, &error)) return platform::stream_path(folder);
  reason = "no folder of this user's for the copies (" + error + ")";
  return {};
}

}  // namespace

t_file_stamp stamp_of(const std::string& path) {
  t_file_stamp stamp;
  if (!platform::regular_file_state(path, stamp.size, stamp.written) || !platform::file_identity(path, stamp.identity))
    return stamp;
  stamp.exists = true;
  return stamp;
}

bool rewritten_in_place(const t_file_stamp& loaded, const t_file_stamp& now) {
  return loaded.exists && now.exists && now.identity == loaded.identity && now != loaded;
}

bool t_module_copies::make_folder(std::string& reason) {
  const fs::path temporary = temporary_folder(reason);
  if (temporary.empty()) return false;
  // A name nobody holds: a folder that exists already (another engine's, or one laid in wait) is
  // never taken over.
  std::random_device entropy;
  std::string error;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate =
        platform::from_stream_path(temporary / platform::stream_path(folder_prefix + std::to_string(entropy())));
    if (!platform::make_private_folder(candidate, &error)) continue;
    try {
      if (!mark_.hold(candidate, &error)) {
        platform::remove_tree(candidate);
        break;
      }
      folder_ = candidate;
    } catch (...) {
      // A folder without its mark would never count as left behind: it goes now.
      mark_.release();
      platform::remove_tree(candidate);
      throw;
    }
    return true;
  }
  reason = "cannot make a folder for the copies in " + platform::from_stream_path(temporary) + " (" + error + ")";
  return false;
}

std::string t_module_copies::copy(const std::string& path, t_file_stamp& stamp, std::string& reason) {
  stamp = stamp_of(path);
  if (!stamp.exists) {
    reason = "no such file, or not a regular one";
    return {};
  }
  if (folder_.empty() && !make_folder(reason)) return {};
  const std::string name = platform::from_stream_path(platform::stream_path(path).filename());
  uint32_t& made = made_[name];
  const fs::path place = platform::stream_path(folder_) / std::to_string(made);
  const std::string place_name = platform::from_stream_path(place);
  std::string error;
  // The N-th copy of each name shares sub-folder N; a removal takes a sub-folder it empties.
  std::error_code ignored;
  const bool made_here = !fs::is_directory(place, ignored);
  if (made_here && !platform::make_private_folder(place_name, &error)) {
    reason = "cannot make " + place_name + " (" + error + ")";
    return {};
  }
  const std::string target = platform::from_stream_path(place / platform::stream_path(name));
  if (!platform::copy_file(path, target, &error)) {
    if (made_here) platform::remove_empty_folder(place_name);
    reason = "cannot copy it to " + target + " (" + error + ")";
    return {};
  }
  ++made;
  return target;
}

// What a removal that fails leaves, clear() takes with the folder.
void t_module_copies::remove(const std::string& copy) noexcept {
  if (copy.empty() || folder_.empty()) return;
  if (!platform::remove_file(copy)) return;
  const size_t cut = copy.find_last_of("/\\");
  // Fails while other names' copies are in the sub-folder.
  if (cut != std::string::npos && cut != 0) platform::remove_empty_folder(std::string_view(copy.data(), cut));
}

void t_module_copies::clear() noexcept {
  if (folder_.empty()) return;
  // Emptied while still marked, so that another engine's start never takes it for one left behind
  // and removes it at the same moment; what the mark keeps in place (on Windows) goes after it.
  platform::remove_tree(folder_);
  mark_.release();
  platform::remove_tree(folder_);
  folder_.clear();
  made_.clear();
}

void t_module_copies::remove_abandoned() const {
  std::string reason;
  const fs::path temporary = temporary_folder(reason);
  if (temporary.empty()) return;
  const std::string prefix = platform::from_stream_path(temporary) + '\\';
  platform::h_listing listing;
  platform::t_entry entry;
  if (!listing.first(prefix + folder_prefix + "*", entry)) return;
  do {
    if (!entry.is_directory) continue;
    const std::string folder = platform::from_stream_path(temporary / platform::stream_path(entry.name));
    if (folder != folder_ && platform::folder_abandoned(folder)) platform::remove_tree(folder);
  } while (listing.next(entry));
}
