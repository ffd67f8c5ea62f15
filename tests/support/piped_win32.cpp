// run_piped on Windows: CreateProcess with the files as the standard handles.
#include "piped.h"

#include <windows.h>

#include "started_win32.h"

// Opens the three files in this process and hands them to the program as inherited handles. The
// status stays -1 unless the program started and ended in time.
int run_piped(const std::string& program, const std::string& parameters, const std::string& folder,
              const std::string& input_file, const std::string& output_file, const std::string& error_file,
              uint32_t timeout_ms, std::string* error) {
  using test_support::open_inherited;
  // Any of the three may come back as INVALID_HANDLE_VALUE; nothing is started then, and the loop
  // at the end closes those that did open.
  const HANDLE in = open_inherited(input_file, false);
  const HANDLE out = open_inherited(output_file, true);
  const HANDLE err = open_inherited(error_file, true);
  int status = -1;
  if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE) {
    if (const HANDLE process = test_support::start_with_handles(program, parameters, folder, in, out, err)) {
      status = test_support::wait_for_process(process, timeout_ms);
      if (status == -1 && error != nullptr) *error = "timed out";
      // The process handle belongs to this function, and wait_for_process leaves it open, so it is
      // closed here after a time-out as well.
      CloseHandle(process);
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

int run_piped_words(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                    const std::string& input_file, const std::string& output_file, const std::string& error_file,
                    uint32_t timeout_ms, std::string* error) {
  std::string command_line;
  // The blank goes in only once the line holds something: "--dot" and "a.prc" become "--dot
  // a.prc", and an empty list gives an empty line.
  for (const auto& argument : arguments) command_line += (command_line.empty() ? "" : " ") + argument;
  return run_piped(program, command_line, folder, input_file, output_file, error_file, timeout_ms, error);
}
