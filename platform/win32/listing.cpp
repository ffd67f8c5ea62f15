// listing.cpp: the directory listing through the run-time library's _findfirst family. The system
// matches a pattern against a file's short 8.3 name too (x.dll_old has one ending in ".DLL"), so
// each name it reports is matched once more, whole and as it is stored, as on every platform.
#include "../platform.h"
#include "../wildcard.h"
#include "win32_common.h"

#include <cerrno>
#include <io.h>

namespace platform {

using namespace win32;

struct h_listing::t_state {
  intptr_t handle;
  std::string pattern;  // the last part of the listed path
};

namespace {

std::string pattern_of(const std::string& folder_and_pattern) {
  const size_t cut = folder_and_pattern.find_last_of("\\/:");
  return cut == std::string::npos ? folder_and_pattern : folder_and_pattern.substr(cut + 1);
}

// The first entry from the one in data on (after it, when advancing) that matches by its own
// name; false when none is left.
bool matching(intptr_t handle, const std::string& pattern, _finddata_t& data, bool advance) {
  const t_quiet_errors quiet;
  if (advance && _findnext(handle, &data) != 0) return false;
  while (!wildcard_matches(pattern, data.name))
    if (_findnext(handle, &data) != 0) return false;
  return true;
}

void fill(t_entry& entry, const _finddata_t& data) {
  entry.name = data.name;
  entry.is_directory = (data.attrib & _A_SUBDIR) != 0;
  entry.is_regular = !entry.is_directory;  // a Windows folder holds only files and folders
}

}  // namespace

bool h_listing::first(const std::string& folder_and_pattern, t_entry& entry, std::string* error) {
  close();
  std::string pattern = pattern_of(folder_and_pattern);
  _finddata_t data;
  intptr_t handle;
  {
    const t_quiet_errors quiet;
    handle = _findfirst(folder_and_pattern.c_str(), &data);
  }
  if (handle == -1) {
    set_errno_error(error, errno);
    return false;
  }
  state.reset(new t_state{handle, std::move(pattern)});
  if (!matching(handle, state->pattern, data, false)) {
    close();
    set_errno_error(error, ENOENT);
    return false;
  }
  fill(entry, data);
  return true;
}

bool h_listing::next(t_entry& entry) {
  _finddata_t data;
  if (!state || !matching(state->handle, state->pattern, data, true)) return false;
  fill(entry, data);
  return true;
}

void h_listing::close() noexcept { state.reset(); }

void give_up(h_listing::t_state* state) noexcept {
  _findclose(state->handle);
  delete state;
}

}  // namespace platform
