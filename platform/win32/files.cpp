// files.cpp: writing the files the engine writes, only ever into disk files, and what tells one
// file or folder from another.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

// Volume serial number and file index together identify a file, so two paths that lead to one file
// give equal pairs. `identity` is written only on success.
bool file_identity(const std::string& path, t_file_identity& identity, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  // Backup semantics open folders too; no access rights are needed to read the identity.
  const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info;
  const bool known = GetFileInformationByHandle(file, &info) != 0;
  // The reason is taken before CloseHandle, which may replace the thread's last error.
  if (!known) set_error(error, GetLastError());
  CloseHandle(file);
  if (!known) return false;
  identity.volume = info.dwVolumeSerialNumber;
  // Widened before the shift, since a 32-bit value cannot be shifted by 32: high 1 and low 2 give
  // 0x100000002.
  identity.index = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

// A path that cannot be converted or looked up counts as not regular, with no reason given;
// copy_file relies on this answer before it copies.
bool is_regular_file(const std::string& path) {
  std::wstring name;
  if (!to_wide(path, name, nullptr)) return false;
  // A folder or a device is no file to read.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

bool regular_file_state(const std::string& path, uint64_t& size, int64_t& written, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data) == 0) {
    set_error(error, GetLastError());
    return false;
  }
  // A folder or device gives false with `error`, `size` and `written` left as they were.
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
  size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  // A FILETIME count: 100-nanosecond steps since 1601, in UTC.
  written = int64_t((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) | data.ftLastWriteTime.dwLowDateTime);
  return true;
}

// CREATE_ALWAYS empties an existing file on opening, so a write that fails later leaves only the
// part written so far.
bool write_file(const std::string& path, const std::string& content, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  bool written = GetFileType(file) == FILE_TYPE_DISK;
  if (!written) set_error(error, path + " is not a disk file");
  for (size_t done = 0; written && done < content.size();) {
    DWORD size = 0;
    // WriteFile takes a 32-bit count, so content goes in pieces of at most 1 GiB: 0xA0000000 bytes
    // go as 0x40000000 twice, then 0x20000000.
    const DWORD chunk = content.size() - done > 0x40000000u ? 0x40000000u : DWORD(content.size() - done);
    // No progress counts as failure, or the loop would never end.
    if (!WriteFile(file, content.data() + done, chunk, &size, nullptr) || size == 0) {
      set_error(error, GetLastError());
      written = false;
    }
    done += size;
  }
  // CloseHandle comes first in the test so that it runs after a failed write too; its own error is
  // reported only when no earlier one was.
  if (!CloseHandle(file) && written) {
    set_error(error, GetLastError());
    written = false;
  }
  return written;
}

}  // namespace platform
