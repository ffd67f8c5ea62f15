// process.cpp: the launch service through ShellExecuteExW, and the process handle it may return.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

// Starts a file through the shell and, on request, hands back a process handle that the other
// functions here wait on, identify and close. The caller owns that handle until close_process;
// nothing here keeps state between calls. A null result alone does not mean failure, since a
// launch that keeps no process returns null as well.
t_process launch(const std::string& file, uint32_t flags, const std::string* parameters, void* owner_window,
                 const std::string* folder, const std::string* verb, int32_t show, std::string* error) {
  // Each text that is given is converted; one that cannot be is refused before anything starts.
  std::wstring wide_file, wide_parameters, wide_folder, wide_verb;
  if (!to_wide(file, wide_file, error) || (parameters && !to_wide(*parameters, wide_parameters, error)) ||
      (folder && !to_wide(*folder, wide_folder, error)) || (verb && !to_wide(*verb, wide_verb, error)))
    return nullptr;
  SHELLEXECUTEINFOW info;
  // hProcess starts out null this way, so the return below yields null unless the shell fills it
  // in.
  ZeroMemory(&info, sizeof info);
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  if (flags & launch_keep_process) info.fMask |= SEE_MASK_NOCLOSEPROCESS;
  if (flags & launch_no_console) info.fMask |= SEE_MASK_NO_CONSOLE;
  info.hwnd = static_cast<HWND>(owner_window);
  info.lpVerb = verb ? wide_verb.c_str() : nullptr;
  info.lpFile = wide_file.c_str();
  info.lpParameters = parameters ? wide_parameters.c_str() : nullptr;
  info.lpDirectory = folder ? wide_folder.c_str() : nullptr;
  info.nShow = show;
  if (!ShellExecuteExW(&info)) set_error(error, GetLastError(), file);
  return info.hProcess;
}

// A timeout of 0 polls and returns at once; 0xFFFFFFFF is INFINITE and waits without limit.
t_wait_result wait_process(t_process process, uint32_t timeout_ms, uint32_t* exit_code, std::string* error) {
  switch (WaitForSingleObject(static_cast<HANDLE>(process), timeout_ms)) {
    case WAIT_OBJECT_0:
      // Asked only once the process has ended: a running one would report STILL_ACTIVE, 259.
      if (exit_code) {
        DWORD code = 0;
        GetExitCodeProcess(static_cast<HANDLE>(process), &code);
        *exit_code = code;
      }
      return t_wait_result::signalled;
    case WAIT_TIMEOUT: return t_wait_result::timed_out;
    default: set_error(error, GetLastError()); return t_wait_result::failed;
  }
}

int32_t process_id(t_process process) noexcept {
  if (!process) return -1;
  const DWORD id = GetProcessId(static_cast<HANDLE>(process));
  // GetProcessId reports failure as 0, which becomes -1, the same answer as for a null process.
  return id == 0 ? -1 : int32_t(id);
}

void close_process(t_process process) noexcept {
  if (process) CloseHandle(static_cast<HANDLE>(process));
}

}  // namespace platform
