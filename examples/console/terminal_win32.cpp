// The console's terminal on Windows. The engine is a graphical program without a console: a
// standard stream that was not handed to it (a pipe or a file) goes to the console of the
// program that started it, or to a console of its own. Piped streams are kept as they are.
#include <cstdio>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "terminal.h"

namespace {

bool handed_over(DWORD which) {
  const HANDLE handle = GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
  return GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// A console that a person types at. The run-time's _isatty says true for every character device,
// the NUL device among them, so the console itself is asked.
bool is_console(std::FILE* stream) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool open_terminal() {
  const bool input = handed_over(STD_INPUT_HANDLE);
  const bool output = handed_over(STD_OUTPUT_HANDLE);
  if (!input || !output) {
    if (AttachConsole(ATTACH_PARENT_PROCESS) || AllocConsole()) {
      if (!input) std::freopen("CONIN$", "r", stdin);
      if (!output) std::freopen("CONOUT$", "w", stdout);
    }
  }
  // The same bytes as on every other platform: line ends are written as "\n", and a "\r" that
  // comes in is dropped by the console itself.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  return is_console(stdin);
}

long read_input(std::FILE* in, char* buffer, std::size_t size) {
  return _read(_fileno(in), buffer, static_cast<unsigned>(size));
}

// Reads of standard input wait for their input on Windows: no read there asks to be retried.
bool wait_for_input(std::FILE*) { return false; }
