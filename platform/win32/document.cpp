// document.cpp: the fatal report opens in the viewer named by VEK1_VIEWER, else in Notepad,
// maximised; never through a command interpreter, and nobody waits for either.
#include "../platform.h"
#include "win32_common.h"

#include <cstdlib>
#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The system looks the program up as it does for any command line: its own folder, the current
// one, the system's, then PATH, with ".exe" added to a name without an extension.
bool start_viewer(const std::string& viewer, const std::string& path, std::string* error) {
  std::string line = quoted(viewer) + " " + quoted(path);
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
    set_error(error, GetLastError());
    return false;
  }
  CloseHandle(started.hThread);
  CloseHandle(started.hProcess);
  return true;
}

}  // namespace

bool show_document(const std::string& path, std::string* error) {
  // A viewer that cannot be started falls through to Notepad, so that the report is not lost.
  const char* viewer = std::getenv("VEK1_VIEWER");
  if (viewer && *viewer && start_viewer(viewer, path, error)) return true;
  const HINSTANCE result = ShellExecuteA(nullptr, "open", "notepad", path.c_str(), nullptr, SW_SHOWMAXIMIZED);
  // Values up to 32 are error codes, by the function's old contract.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
