// document.cpp: the fatal report opens in the viewer named by VEK1_VIEWER, else in Notepad,
// maximised; never through a command interpreter, and nobody waits for either.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The system looks the program up as it does for any command line: its own folder, the current
// one, the system's, then PATH, with ".exe" added to a name without an extension.
bool start_viewer(const std::wstring& viewer, const std::string& path, std::string* error) {
  std::wstring line;
  if (!to_wide(quoted(to_utf8(viewer)) + " " + quoted(path), line, error)) return false;
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    set_error(error, GetLastError());
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

// The environment's value as the system keeps it (wide), empty when unset.
std::wstring environment(const wchar_t* name) {
  const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

}  // namespace

bool show_document(const std::string& path, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  // A viewer that cannot be started falls through to Notepad, so that the report is not lost.
  const std::wstring viewer = environment(L"VEK1_VIEWER");
  if (!viewer.empty() && start_viewer(viewer, path, error)) return true;
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", L"notepad", name.c_str(), nullptr, SW_SHOWMAXIMIZED);
  // Values up to 32 are error codes, by the function's old contract.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
