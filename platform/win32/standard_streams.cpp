// standard_streams.cpp: nothing to protect on Windows: the engine is a graphical program, and a
// write to a pipe whose reader has gone fails without a signal.
#include "../platform.h"

#include <windows.h>

namespace platform {

void protect_standard_streams() noexcept {}

// The run-time's _isatty says true for every character device, the null device included.
bool standard_error_is_terminal() noexcept {
  const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR &&
         GetConsoleMode(handle, &mode) != 0;
}

}  // namespace platform
