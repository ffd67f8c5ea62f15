// win32_common.h: helpers that the files of the Win32 backend share; not part of the interface.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::win32 {

// Stores the system's text for a GetLastError value, for a caller that asked for one, as UTF-8;
// a "%1" in it names `subject` (a file), or goes when there is none.
void set_error(std::string* error, unsigned long code, const std::string& subject = {});
void set_error(std::string* error, const std::string& text);

// The wide form of an engine string (UTF-8, else the ANSI code page); false, with the reason, for a
// string that holds a NUL or is valid in neither, which no wide name can stand for, and for one
// there is no room to convert (with no reason then). The buffer form fails for a text that does
// not fit with its terminating NUL.
bool to_wide(const std::string& text, std::wstring& result, std::string* error) noexcept;
bool to_wide(std::string_view text, wchar_t* buffer, size_t capacity, std::string* error) noexcept;
// A wide text that the system gave, as UTF-8. The buffer form allocates nothing (for the crash
// report) and answers the length written, 0 when it does not fit.
std::string to_utf8(const wchar_t* text, size_t length);
std::string to_utf8(const std::wstring& text);
size_t to_utf8(const wchar_t* text, char* buffer, size_t capacity) noexcept;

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
