// run_piped on Windows: CreateProcess with the files as the standard handles.
#include "piped.h"

#include <windows.h>

#include "platform/win32/win32_common.h"

namespace {

HANDLE open_inherited(const std::string& path, bool for_writing) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return CreateFileA(path.c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     &inherit, for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

int run_piped(const std::string& program, const std::string& parameters, const std::string& folder,
              const std::string& input_file, const std::string& output_file, const std::string& error_file,
              uint32_t timeout_ms, std::string* error) {
  std::string command_line = platform::win32::quoted(program);
  if (!parameters.empty()) command_line += " " + parameters;

  const HANDLE in = open_inherited(input_file, false);
  const HANDLE out = open_inherited(output_file, true);
  const HANDLE err = open_inherited(error_file, true);
  int status = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    if (CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                       &startup, &process)) {
      if (WaitForSingleObject(process.hProcess, timeout_ms) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        status = static_cast<int>(code);
      } else {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        if (error != nullptr) *error = "timed out";
      }
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    } else if (error != nullptr) {
      *error = "CreateProcess failed with " + std::to_string(GetLastError());
    }
  } else if (error != nullptr) {
    *error = "cannot open the standard files";
  }
  for (HANDLE handle : {in, out, err})
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  return status;
}
