// copy.cpp: copies of regular files, and their removal, through the table of system calls.
#include "../platform.h"
#include "system_calls.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  // Only a file on a disk is copied, never a device or a pipe that a name leads to.
  if (!is_regular_file(from)) {
    set_error(error, from + " is not a regular file");
    return false;
  }
  const t_quiet_errors quiet;
  if (sys.CopyFileA(from.c_str(), to.c_str(), TRUE)) return true;
  const DWORD code = GetLastError();
  // A copy that failed part way leaves no part behind; one that found `to` there leaves it.
  if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) sys.DeleteFileA(to.c_str());
  set_error(error, code);
  return false;
}

bool remove_file(const std::string& path, std::string* error) {
  if (sys.DeleteFileA(path.c_str())) return true;
  set_error(error, GetLastError());
  return false;
}

bool remove_folder(const std::string& path, std::string* error) {
  if (sys.RemoveDirectoryA(path.c_str())) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
