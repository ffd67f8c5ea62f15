// dot on Windows: dot.exe found on PATH alone (never in the current folder, which a game folder
// could fill), started by CreateProcess with a command line quoted by the rules its C run-time
// reads back, on files in a folder of the console's own; waited for in slices while the console,
// when there is one, is asked for Escape and Ctrl+C.

#include <windows.h>

#include "dot_files.h"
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

// The console's keys while it lives: Ctrl+C arrives as a key, not as a signal that ends the engine.
class t_console_keys {
public:
  t_console_keys() : input_(GetStdHandle(STD_INPUT_HANDLE)) {
    active_ = input_ != INVALID_HANDLE_VALUE && input_ != nullptr && GetConsoleMode(input_, &saved_) &&
              SetConsoleMode(input_, saved_ & ~DWORD{ENABLE_PROCESSED_INPUT});
  }
  ~t_console_keys() {
    if (active_) SetConsoleMode(input_, saved_);
  }
  t_console_keys(const t_console_keys&) = delete;
  t_console_keys& operator=(const t_console_keys&) = delete;

  // True when Escape or Ctrl+C was pressed since the last call (other input is left alone).
  bool stop_key() const {
    if (!active_) return false;
    INPUT_RECORD events[16];
    DWORD count = 0;
    if (!PeekConsoleInputA(input_, events, 16, &count) || count == 0) return false;
    bool stop = false;
    for (DWORD i = 0; i < count; ++i) {
      const KEY_EVENT_RECORD& key = events[i].Event.KeyEvent;
      if (events[i].EventType == KEY_EVENT && key.bKeyDown &&
          (key.wVirtualKeyCode == VK_ESCAPE || key.uChar.AsciiChar == '\x03'))
        stop = true;
    }
    if (stop) FlushConsoleInputBuffer(input_);
    return stop;
  }

private:
  HANDLE input_;
  DWORD saved_ = 0;
  bool active_ = false;
};

}  // namespace

t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, uint32_t seconds, std::string& picture,
                      std::string& why) {
  const std::string program = dot_on_path();
  if (program.empty()) {
    why = "dot.exe is not on PATH";
    return t_drawn::not_installed;
  }
  const t_dot_files scratch;
  if (!scratch.made()) {
    why = scratch.why();
    return t_drawn::failed;
  }
  if (!scratch.write_input(dot_text, why)) return t_drawn::failed;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;  // the console's input stays the console's
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::string command = quoted_argument(program) + " " + quoted_argument("-T" + format) + " -o " +
                        quoted_argument(scratch.output()) + " " + quoted_argument(scratch.input());
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    why = error_text(GetLastError());
    return t_drawn::failed;
  }
  CloseHandle(process.hThread);
  const ULONGLONG deadline = GetTickCount64() + ULONGLONG{seconds} * 1000;
  const t_console_keys keys;
  t_drawn drawn = t_drawn::done;
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT) {
    if (GetTickCount64() >= deadline) {
      why = "dot did not finish within " + std::to_string(seconds) + " s and was ended";
      drawn = t_drawn::timed_out;
    } else if (keys.stop_key()) {
      why = "the wait for dot was ended at the terminal, and dot with it";
      drawn = t_drawn::stopped;
    } else {
      continue;
    }
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
    break;
  }
  DWORD code = 1;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  if (drawn != t_drawn::done) return drawn;
  if (code != 0) {
    why = "dot ended with status " + std::to_string(code);
    return t_drawn::failed;
  }
  return scratch.read_output(picture, why) ? t_drawn::done : t_drawn::failed;
}
