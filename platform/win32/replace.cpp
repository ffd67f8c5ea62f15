// replace.cpp: a file replaced by a complete, flushed copy through MoveFileExA, which replaces
// the file in one step and, with write-through, returns only once the move is on the disk.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

struct h_file_replacement::t_state {
  std::string target;     // the file to replace
  std::string temporary;  // the new content while it is written
  HANDLE file = INVALID_HANDLE_VALUE;
};

h_file_replacement::h_file_replacement() noexcept = default;
h_file_replacement::h_file_replacement(h_file_replacement&& other) noexcept = default;
h_file_replacement& h_file_replacement::operator=(h_file_replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    state = std::move(other.state);
  }
  return *this;
}
h_file_replacement::~h_file_replacement() { abandon(); }

std::string h_file_replacement::temporary_name(const std::string& path) { return path + ".saving"; }

bool h_file_replacement::open(const std::string& path, std::string* error) {
  abandon();
  auto next = std::make_unique<t_state>();
  next->target = path;
  next->temporary = temporary_name(path);

  if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) {
    // The file itself must take writing, as it would if it were written in place.
    const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      set_error(error, GetLastError());
      return false;
    }
    CloseHandle(probe);
  }
  // A stale temporary file may have been left read-only; it is replaced all the same.
  SetFileAttributesA(next->temporary.c_str(), FILE_ATTRIBUTE_NORMAL);
  next->file = CreateFileA(next->temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
  if (next->file == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  state = std::move(next);
  return true;
}

bool h_file_replacement::is_open() const noexcept {
  return state != nullptr && state->file != INVALID_HANDLE_VALUE;
}

bool h_file_replacement::write_at(uint64_t offset, const void* data, size_t n, std::string* error) {
  if (!is_open()) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const DWORD chunk = n < (size_t{1} << 30) ? static_cast<DWORD>(n) : DWORD{1} << 30;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD written = 0;
    if (!WriteFile(state->file, bytes, chunk, &written, &at) || written == 0) {
      set_error(error, written == 0 && GetLastError() == ERROR_SUCCESS ? static_cast<unsigned long>(ERROR_WRITE_FAULT)
                                                                      : GetLastError());
      return false;
    }
    bytes += written;
    offset += written;
    n -= written;
  }
  return true;
}

bool h_file_replacement::commit(std::string* error) {
  if (!is_open()) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    return false;
  }
  if (!FlushFileBuffers(state->file)) {
    set_error(error, GetLastError());
    abandon();
    return false;
  }
  const BOOL closed = CloseHandle(state->file);
  state->file = INVALID_HANDLE_VALUE;
  if (!closed || !MoveFileExA(state->temporary.c_str(), state->target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    set_error(error, GetLastError());
    abandon();
    return false;
  }
  state.reset();
  return true;
}

void h_file_replacement::abandon() noexcept {
  if (state == nullptr) return;
  if (state->file != INVALID_HANDLE_VALUE) CloseHandle(state->file);
  DeleteFileA(state->temporary.c_str());
  state.reset();
}

}  // namespace platform
