// replace.cpp: a file replaced by a complete, flushed copy through MoveFileExW, which replaces
// the file in one step and, with write-through, returns only once the move is on the disk; a
// file that another process holds open (sharing writing and deleting) is replaced through
// ReplaceFileW, which Windows provides for files in use. Every path goes to the wide calls in
// its long form, so that a side name longer than MAX_PATH works wherever the file itself does.
#include "../platform.h"
#include "../side_name.h"
#include "system_calls.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

struct h_file_replacement::t_state {
  std::wstring target;     // the file to replace, in long form, links followed
  std::wstring temporary;  // the new content while it is written
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD attributes = INVALID_FILE_ATTRIBUTES;  // the old file's, which the new one gets
};

namespace {

// The absolute "\\?\" form of a path, which the wide calls take beyond MAX_PATH; empty for a
// device ("\\.\NUL", "COM1"), which is no file to replace.
std::wstring long_form(const std::wstring& path) {
  const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return {};
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) return {};
  full.resize(length);
  if (full.rfind(L"\\\\?\\", 0) == 0) return full;
  if (full.rfind(L"\\\\.\\", 0) == 0) return {};
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The file that a symbolic link names; false when it leads nowhere.
bool follow_link(std::wstring& path) {
  const HANDLE file = sys.CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  std::wstring final(1024, L'\0');
  DWORD length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  if (length >= final.size()) {
    final.resize(length + 1);
    length = GetFinalPathNameByHandleW(file, final.data(), static_cast<DWORD>(final.size()), 0);
  }
  sys.CloseHandle(file);
  if (length == 0 || length >= final.size()) return false;
  final.resize(length);
  path = final;
  return true;
}

// Creates a side file that did not exist before, so that no file of the user's is opened.
HANDLE create_side_file(const std::wstring& target, const std::string& base, std::wstring& name) {
  const std::wstring folder = target.substr(0, target.find_last_of(L'\\') + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::wstring side_name;
    if (!to_wide(side::candidate(base, GetCurrentProcessId()), side_name, nullptr)) break;
    name = folder + side_name;
    const HANDLE file = sys.CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD code = GetLastError();
    // A folder of that name answers access denied.
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS && code != ERROR_ACCESS_DENIED) break;
  }
  return INVALID_HANDLE_VALUE;
}

// The attributes that a file's new content keeps of the old: what SetFileAttributes takes.
constexpr DWORD kept_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                  FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// A read-only old file's attribute, lifted while it lives (lifted() false when that failed) and
// put back on the same file, whichever name it has by then.
class t_old_attributes {
public:
  t_old_attributes(const std::wstring& target, DWORD attributes) : attributes_(attributes) {
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return;
    file_ = CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    lifted_ = file_ != INVALID_HANDLE_VALUE && set(attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
  ~t_old_attributes() {
    if (file_ == INVALID_HANDLE_VALUE) return;
    if (lifted_) set(attributes_);
    CloseHandle(file_);
  }
  t_old_attributes(const t_old_attributes&) = delete;
  t_old_attributes& operator=(const t_old_attributes&) = delete;

  // True when nothing stands in the move's way.
  bool lifted() const { return (attributes_ & FILE_ATTRIBUTE_READONLY) == 0 || attributes_ == INVALID_FILE_ATTRIBUTES || lifted_; }

private:
  bool set(DWORD attributes) {
    FILE_BASIC_INFO info{};  // times of 0 stay as they are
    info.FileAttributes = (attributes & kept_attributes) != 0 ? attributes & kept_attributes : FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(file_, FileBasicInfo, &info, sizeof info) != 0;
  }

  DWORD attributes_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  bool lifted_ = false;
};

}  // namespace

bool h_file_replacement::open(const std::string& path, std::string* error) {
  abandon();
  auto next = std::make_unique<t_state>();
  if (path.find('\0') != std::string::npos) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_NAME));  // the system would stop at the NUL
    return false;
  }
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  next->target = long_form(name);
  if (next->target.empty()) {
    set_error(error, path + " is not a file name");
    return false;
  }

  DWORD attributes = GetFileAttributesW(next->target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    if (!follow_link(next->target)) {
      set_error(error, GetLastError());
      return false;
    }
    attributes = GetFileAttributesW(next->target.c_str());
  }
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // The file itself must take writing, as it would if it were written in place, and be a file
    // on a disk: a folder or a device would be swapped for a regular file.
    // A read-only file counts as writable when it can be read and its attributes changed.
    const DWORD rights = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? GENERIC_READ | FILE_WRITE_ATTRIBUTES : GENERIC_WRITE;
    const HANDLE probe = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                             ? INVALID_HANDLE_VALUE
                             : sys.CreateFileW(next->target.c_str(), rights,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) set_error(error, path + " is not a regular file");
      else set_error(error, GetLastError());
      return false;
    }
    const bool disk = GetFileType(probe) == FILE_TYPE_DISK;
    sys.CloseHandle(probe);
    if (!disk) {
      set_error(error, path + " is not a regular file");
      return false;
    }
  }
  next->attributes = attributes;
  const std::string::size_type slash = path.find_last_of("\\/");
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  next->file = create_side_file(next->target, base, next->temporary);
  if (next->file == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  state.reset(next.release());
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
    if (!sys.WriteFile(state->file, bytes, chunk, &written, &at) || written == 0) {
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
  if (!sys.FlushFileBuffers(state->file)) {
    set_error(error, GetLastError());
    abandon();
    return false;
  }
  const BOOL closed = sys.CloseHandle(state->file);
  state->file = INVALID_HANDLE_VALUE;
  // The new file gets the old one's attributes. A read-only old file cannot be moved over: its
  // attribute is lifted through a handle only for the move and put back through the same handle
  // at once, so that the file's other names see it read-only again.
  const t_old_attributes old(state->target, state->attributes);
  if (closed && state->attributes != INVALID_FILE_ATTRIBUTES && (state->attributes & kept_attributes) != 0)
    SetFileAttributesW(state->temporary.c_str(), state->attributes & kept_attributes);
  bool replaced = closed && old.lifted() &&
                  sys.MoveFileExW(state->temporary.c_str(), state->target.c_str(),
                              MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (closed && !replaced) {
    const DWORD code = GetLastError();
    // A file that another process holds open cannot be moved over; it can be replaced.
    replaced = (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) &&
               sys.ReplaceFileW(state->target.c_str(), state->temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                            nullptr, nullptr);
    if (!replaced) SetLastError(code);
  }
  if (!replaced) {
    set_error(error, GetLastError());
    abandon();
    return false;
  }
  state->temporary.clear();  // it is the file now
  state.reset();
  return true;
}

void h_file_replacement::abandon() noexcept { state.reset(); }

void give_up(h_file_replacement::t_state* state) noexcept {
  if (state->file != INVALID_HANDLE_VALUE) sys.CloseHandle(state->file);
  if (!state->temporary.empty()) {
    SetFileAttributesW(state->temporary.c_str(), FILE_ATTRIBUTE_NORMAL);  // it may carry read-only by now
    sys.DeleteFileW(state->temporary.c_str());
  }
  delete state;
}

}  // namespace platform
