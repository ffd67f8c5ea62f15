// dot on Windows: dot.exe found on PATH alone (never in the current folder, which a game folder
// could fill), started by CreateProcess with a command line quoted by the rules its C run-time
// reads back, the text written into a pipe that is its standard input.
#include <algorithm>

#include <windows.h>

#include "graphviz.h"

namespace {

// One argument as the C run-time splits a command line: in quotes, a quote escaped with a
// backslash, and the backslashes before a quote (or before the closing one) doubled.
std::string quoted_argument(const std::string& argument) {
  std::string result = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    result.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    result += c;
  }
  result.append(2 * backslashes, '\\');
  return result + "\"";
}

std::string error_text(DWORD code) {
  char text[256] = "";
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      text, sizeof text, nullptr);
  std::string result(text, length);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == ' '))
    result.pop_back();
  return result.empty() ? "error " + std::to_string(code) : result;
}

// dot.exe in a folder of PATH, or empty.
std::string dot_on_path() {
  const DWORD path_length = GetEnvironmentVariableA("PATH", nullptr, 0);
  if (path_length == 0) return {};
  std::string path(path_length, '\0');
  path.resize(GetEnvironmentVariableA("PATH", path.data(), path_length));
  char found[MAX_PATH];
  const DWORD length = SearchPathA(path.c_str(), "dot.exe", nullptr, sizeof found, found, nullptr);
  return length > 0 && length < sizeof found ? std::string(found, length) : std::string();
}

}  // namespace

t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, const std::string& file,
                      std::string& why) {
  const std::string program = dot_on_path();
  if (program.empty()) {
    why = "dot.exe is not on PATH";
    return t_drawn::not_installed;
  }
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) {
    why = error_text(GetLastError());
    return t_drawn::failed;
  }
  SetHandleInformation(write_end, HANDLE_FLAG_INHERIT, 0);  // else dot never sees its input end
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = read_end;
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = quoted_argument(program) + " " + quoted_argument("-T" + format) + " -o " + quoted_argument(file);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                                      nullptr, nullptr, &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(read_end);
  if (!started) {
    CloseHandle(write_end);
    why = error_text(start_error);
    return t_drawn::failed;
  }
  CloseHandle(process.hThread);
  for (std::size_t sent = 0; sent < dot_text.size();) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>((std::min<std::size_t>)(dot_text.size() - sent, 1u << 16));
    if (!WriteFile(write_end, dot_text.data() + sent, chunk, &written, nullptr) || written == 0) break;
    sent += written;
  }
  CloseHandle(write_end);
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (code == 0) return t_drawn::done;
  why = "dot ended with status " + std::to_string(code);
  return t_drawn::failed;
}
