// common.cpp: error texts shared by the Win32 backend.
#include "../platform.h"
#include "win32_common.h"

#include <cstring>
#include <windows.h>

namespace platform::win32 {

void set_error(std::string* error, unsigned long code) {
  if (!error) return;
  char buffer[512];
  DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                              buffer, sizeof buffer, nullptr);
  while (size > 0 && (buffer[size - 1] == '\r' || buffer[size - 1] == '\n' || buffer[size - 1] == ' ')) --size;
  *error = size > 0 ? std::string(buffer, size) : "error " + std::to_string(code);
}

void set_errno_error(std::string* error, int code) {
  if (error) *error = strerror(code);
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace platform::win32

namespace platform {

std::string file_system_path(const std::string& path) { return path; }

}  // namespace platform
