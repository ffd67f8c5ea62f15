// The engine's entry point on Windows: a graphical program without a window of its own; only the
// command-line text is used.
#include <windows.h>

#include "shell/run.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  return run_engine(command_line != nullptr ? command_line : "");
}
