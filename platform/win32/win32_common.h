// win32_common.h: helpers that the files of the Win32 backend share; not part of the interface.
#pragma once

#include <string>

namespace platform::win32 {

// Stores FormatMessageA's text for a GetLastError value, for a caller that asked for one.
void set_error(std::string* error, unsigned long code);
// Stores the text of an errno value (for the run-time library's calls).
void set_errno_error(std::string* error, int code);
void set_error(std::string* error, const std::string& text);

}  // namespace platform::win32
