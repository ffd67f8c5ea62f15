// listing.cpp: the directory listing through FindFirstFileW and FindNextFileW, its names given
// back as UTF-8. The system matches a pattern against a file's short 8.3 name too (x.dll_old has
// one ending in ".DLL"), so each name it reports is matched once more, whole and as it is stored,
// as on every platform.
#include "../platform.h"
#include "../wildcard.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

struct h_listing::t_state {
  HANDLE handle;
  std::string pattern;  // the last part of the listed path
};

namespace {

std::string pattern_of(const std::string& folder_and_pattern) {
  const size_t cut = folder_and_pattern.find_last_of("\\/:");
  return cut == std::string::npos ? folder_and_pattern : folder_and_pattern.substr(cut + 1);
}

// The first entry from the one in data on (after it, when advancing) that matches by its own
// name; false when none is left.
bool matching(HANDLE handle, const std::string& pattern, WIN32_FIND_DATAW& data, std::string& name, bool advance) {
  const t_quiet_errors quiet;
  if (advance && !FindNextFileW(handle, &data)) return false;
  for (;;) {
    name = to_utf8(data.cFileName, wcslen(data.cFileName));
    if (wildcard_matches(pattern, name)) return true;
    if (!FindNextFileW(handle, &data)) return false;
  }
}

void fill(t_entry& entry, std::string& name, const WIN32_FIND_DATAW& data) {
  entry.name = std::move(name);
  entry.is_directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.is_regular = !entry.is_directory;  // a Windows folder holds only files and folders
}

}  // namespace

bool h_listing::first(const std::string& folder_and_pattern, t_entry& entry, std::string* error) {
  close();
  std::string pattern = pattern_of(folder_and_pattern);
  std::wstring wide;
  if (!to_wide(folder_and_pattern, wide, error)) return false;
  WIN32_FIND_DATAW data;
  HANDLE handle;
  {
    const t_quiet_errors quiet;
    handle = FindFirstFileW(wide.c_str(), &data);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  state.reset(new t_state{handle, std::move(pattern)});
  std::string name;
  if (!matching(handle, state->pattern, data, name, false)) {
    close();
    set_error(error, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    return false;
  }
  fill(entry, name, data);
  return true;
}

bool h_listing::next(t_entry& entry) {
  WIN32_FIND_DATAW data;
  std::string name;
  if (!state || !matching(state->handle, state->pattern, data, name, true)) return false;
  fill(entry, name, data);
  return true;
}

void h_listing::close() noexcept { state.reset(); }

void give_up(h_listing::t_state* state) noexcept {
  FindClose(state->handle);
  delete state;
}

}  // namespace platform
