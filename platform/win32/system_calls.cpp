// system_calls.cpp: the Win32 backend's table of overridable system calls.
#include "system_calls.h"

namespace platform {

namespace win32 {

using seam::t_failure;

// Holds the real Win32 functions behind sys and lists the same entries for code that handles them
// as a set. The initialisers are positional, so their order must match the members of
// t_system_calls.
t_system_calls sys = {
    {"CreateFileW", ::CreateFileW, INVALID_HANDLE_VALUE, ERROR_ACCESS_DENIED},
    {"WriteFile", ::WriteFile, FALSE, ERROR_DISK_FULL},
    {"FlushFileBuffers", ::FlushFileBuffers, FALSE, ERROR_WRITE_FAULT},
    {"CloseHandle", ::CloseHandle, FALSE, ERROR_WRITE_FAULT, t_failure::after_the_call},
    {"MoveFileExW", ::MoveFileExW, FALSE, ERROR_WRITE_FAULT},
    {"ReplaceFileW", ::ReplaceFileW, FALSE, ERROR_UNABLE_TO_REMOVE_REPLACED},
    {"DeleteFileW", ::DeleteFileW, FALSE, ERROR_ACCESS_DENIED},
    {"CopyFileW", ::CopyFileW, FALSE, ERROR_DISK_FULL},
    {"RemoveDirectoryW", ::RemoveDirectoryW, FALSE, ERROR_ACCESS_DENIED},
    {"LoadLibraryExW", ::LoadLibraryExW, nullptr, ERROR_MOD_NOT_FOUND},
};

}  // namespace win32

namespace seam {

// Sets the calling thread's last error, the value the backend reads through GetLastError.
void set_system_error(uint32_t code) noexcept { SetLastError(code); }

t_entries entries() noexcept {
  using win32::sys;
  // A call added to t_system_calls must be added here too; the count follows from the array, which
  // is static so that the returned pointer stays valid after the return.
  static t_entry* const all[] = {&sys.CreateFileW,  &sys.WriteFile,   &sys.FlushFileBuffers, &sys.CloseHandle,
                                 &sys.MoveFileExW,  &sys.ReplaceFileW, &sys.DeleteFileW,     &sys.CopyFileW,
                                 &sys.RemoveDirectoryW, &sys.LoadLibraryExW};
  return {all, sizeof all / sizeof all[0]};
}

}  // namespace seam

}  // namespace platform
