#include "host/scratch_folder.h"

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// A name that no other host, in this process or another, uses at the same time.
std::string unique_name(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed =
      std::random_device{}() ^ static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::ostringstream text;
  text << stem << "_" << std::hex << seed << "_" << counter++;
  return text.str();
}

}  // namespace

const fs::path& h_scratch_folder::path() {
  if (!root_.empty()) return root_;
  const fs::path base = fs::temp_directory_path();
  // A folder that exists already is someone else's.
  fs::path candidate;
  do candidate = base / unique_name(stem_);
  while (!fs::create_directory(candidate));
  root_ = candidate;
  return root_;
}

void h_scratch_folder::remove() noexcept {
  if (root_.empty()) return;
  std::error_code ignored;
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  // Permissions go on the entries themselves: a link's target may be anyone's file, anywhere, so
  // a link is left as it is (it is removed as a link, which needs nothing of its target).
  for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    if (fs::is_symlink(it->symlink_status())) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ignored);
  }
  fs::remove_all(root_, ignored);
  root_.clear();
}
