// document.cpp: the fatal report opens in Notepad, maximised; nobody waits for it.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

bool show_document(const std::string& path, std::string* error) {
  const HINSTANCE result = ShellExecuteA(nullptr, "open", "notepad", path.c_str(), nullptr, SW_SHOWMAXIMIZED);
  // Values up to 32 are error codes, by the function's old contract.
  if (reinterpret_cast<INT_PTR>(result) > 32) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
