// common.cpp: error texts shared by the Win32 backend.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform::win32 {

void set_error(std::string* error, unsigned long code, const std::string& subject) {
  if (!error) return;
  wchar_t buffer[512];
  DWORD size = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                              buffer, sizeof buffer / sizeof buffer[0], nullptr);
  while (size > 0 && (buffer[size - 1] == L'\r' || buffer[size - 1] == L'\n' || buffer[size - 1] == L' ')) --size;
  std::string text = size > 0 ? to_utf8(buffer, size) : "error " + std::to_string(code);
  // The messages are written for an insert that is never given here ("Bad EXE format for %1.").
  for (std::string::size_type at = text.find("%1"); at != std::string::npos; at = text.find("%1", at)) {
    const bool spaced = subject.empty() && at > 0 && text[at - 1] == ' ';
    text.replace(spaced ? at - 1 : at, spaced ? 3 : 2, subject);
    at = spaced ? at - 1 + subject.size() : at + subject.size();
  }
  *error = text;
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

std::string quoted(const std::string& argument) {
  std::string text = "\"";
  std::string::size_type backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    text.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    text += c;
  }
  text.append(backslashes * 2, '\\');
  return text + "\"";
}

namespace {

constexpr DWORD quiet_modes = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

// The thread's own error mode came with Windows 7; before it only the process has one.
using t_set_thread_error_mode = BOOL(WINAPI*)(DWORD, LPDWORD);
t_set_thread_error_mode thread_mode_setter() {
  static const auto setter = reinterpret_cast<t_set_thread_error_mode>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadErrorMode")));
  return setter;
}

}  // namespace

t_quiet_errors::t_quiet_errors() noexcept {
  // Each setter answers the mode it replaces: the quiet bits are added to what was set.
  if (const t_set_thread_error_mode setter = thread_mode_setter()) {
    DWORD previous = 0;
    setter(quiet_modes, &previous);
    setter(previous | quiet_modes, nullptr);
    previous_ = previous;
  } else {
    previous_ = SetErrorMode(quiet_modes);
    SetErrorMode(previous_ | quiet_modes);
  }
}

t_quiet_errors::~t_quiet_errors() {
  if (const t_set_thread_error_mode setter = thread_mode_setter()) {
    setter(previous_, nullptr);
  } else {
    SetErrorMode(previous_);
  }
}

}  // namespace platform::win32

namespace platform {

std::string file_system_path(const std::string& path) { return path; }

}  // namespace platform
