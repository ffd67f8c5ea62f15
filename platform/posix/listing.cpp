// listing.cpp: the directory listing of "folder\pattern". The whole folder is read at the start,
// matched against the pattern without regard to letter case, as Windows does, and handed out in
// ascending byte order of the names, so that scans are reproducible.
#include "../platform.h"
#include "posix_common.h"
#include "../wildcard.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace platform {

using namespace posix;

struct h_listing::t_state {
  std::vector<t_entry> entries;
  size_t next = 0;
};

bool h_listing::first(const std::string& folder_and_pattern, t_entry& entry, std::string* error) {
  close();
  const std::string native = native_path(folder_and_pattern);
  const size_t cut = native.rfind('/');
  const std::string folder = cut == std::string::npos ? "." : cut == 0 ? "/" : native.substr(0, cut);
  const std::string pattern = cut == std::string::npos ? native : native.substr(cut + 1);

  // Closed on every way out, a failed allocation's included.
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.c_str()), closedir);
  if (!directory) {
    set_error(error, errno);
    return false;
  }
  auto state = std::make_unique<t_state>();
  while (const dirent* item = readdir(directory.get())) {
    const std::string name = item->d_name;
    if (!wildcard_matches(pattern, name)) continue;
    struct stat info;
    const std::string path = folder + "/" + name;
    const bool known = stat(path.c_str(), &info) == 0;
    state->entries.push_back({name, known && S_ISDIR(info.st_mode), known && S_ISREG(info.st_mode)});
  }
  if (state->entries.empty()) {
    set_error(error, ENOENT);
    return false;
  }
  std::sort(state->entries.begin(), state->entries.end(),
            [](const t_entry& a, const t_entry& b) { return a.name < b.name; });
  this->state.reset(state.release());
  return next(entry);
}

bool h_listing::next(t_entry& entry) {
  if (!state || state->next == state->entries.size()) return false;
  entry = state->entries[state->next++];
  return true;
}

void h_listing::close() noexcept { state.reset(); }

void give_up(h_listing::t_state* state) noexcept { delete state; }

}  // namespace platform
