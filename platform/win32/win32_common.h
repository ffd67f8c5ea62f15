// win32_common.h: helpers that the files of the Win32 backend share; not part of the interface.
#pragma once

#include <string>

namespace platform::win32 {

// Stores FormatMessageA's text for a GetLastError value, for a caller that asked for one.
void set_error(std::string* error, unsigned long code);
// Stores the text of an errno value (for the run-time library's calls).
void set_errno_error(std::string* error, int code);
void set_error(std::string* error, const std::string& text);

// One argument in quotes, in the form that the Windows command-line rules split back into it: the
// backslashes before a quote (and before the closing one) doubled, each quote escaped.
std::string quoted(const std::string& argument);

// While it lives, the system shows no error box for a critical error (a drive without its medium)
// or for a file that cannot be opened or loaded: the call that meets one fails instead. It sets
// the calling thread's mode where the system has one, else the process's, and puts back what was
// there before.
class t_quiet_errors {
public:
  t_quiet_errors() noexcept;
  ~t_quiet_errors();
  t_quiet_errors(const t_quiet_errors&) = delete;
  t_quiet_errors& operator=(const t_quiet_errors&) = delete;

private:
  unsigned long previous_ = 0;
};

}  // namespace platform::win32
