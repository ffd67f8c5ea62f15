// Starting a program on Windows with standard handles: CreateProcess with STARTF_USESTDHANDLES.
#include "started_win32.h"

#include "platform/win32/win32_common.h"

namespace test_support {

// Paths and command lines are UTF-8 (else the ANSI code page), as the engine's own.
HANDLE open_inherited(const std::string& path, bool for_writing) {
  // The TRUE makes the handle inheritable; without it the started program could not use the file.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  std::wstring name;
  if (!platform::win32::to_wide(path, name, nullptr)) return INVALID_HANDLE_VALUE;
  // The share flags let the file be opened again while this handle is held. CREATE_ALWAYS empties
  // an existing output file; a missing input file is a failure.
  return CreateFileW(name.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

HANDLE start_with_handles(const std::string& program, const std::string& parameters, const std::string& folder,
                          HANDLE in, HANDLE out, HANDLE err) {
  std::string command_line = platform::win32::quoted(program);
  if (!parameters.empty()) command_line += " " + parameters;
  std::wstring wide_program, wide_line, wide_folder;
  if (!platform::win32::to_wide(program, wide_program, nullptr) ||
      !platform::win32::to_wide(command_line, wide_line, nullptr) || !platform::win32::to_wide(folder, wide_folder, nullptr))
    return nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  // CreateProcessW may change the command line in place, so it gets the writable buffer of
  // wide_line. The TRUE lets the program inherit the handles, which STARTF_USESTDHANDLES needs. An
  // empty folder becomes null, meaning the caller's current folder.
  if (!CreateProcessW(wide_program.c_str(), wide_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                      wide_folder.empty() ? nullptr : wide_folder.c_str(), &startup, &process))
    return nullptr;
  // Closing the thread's handle does not stop the thread; the process handle passes to the caller,
  // who must close it.
  CloseHandle(process.hThread);
  return process.hProcess;
}

int wait_for_process(HANDLE process, uint32_t timeout_ms) {
  if (WaitForSingleObject(process, timeout_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process, &code);
    // The code is unsigned, so 0xC0000005 comes back as -1073741819.
    return static_cast<int>(code);
  }
  TerminateProcess(process, 1);
  // TerminateProcess returns before the process is gone, so this second wait makes sure it has
  // ended before the caller goes on.
  WaitForSingleObject(process, INFINITE);
  return -1;
}

}  // namespace test_support
