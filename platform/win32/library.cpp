// library.cpp: dynamic libraries through LoadLibraryA, GetProcAddress and FreeLibrary.
#include "../platform.h"
#include "system_calls.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

t_library load_library(const std::string& path, std::string* error) {
  // A damaged library, or one for another processor, fails here instead of stopping on a dialog.
  const t_quiet_errors quiet;
  HMODULE module = sys.LoadLibraryA(path.c_str());
  if (!module) set_error(error, GetLastError());
  return reinterpret_cast<t_library>(module);
}

void* find_symbol(t_library library, const char* name, std::string* error) {
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  if (!address) set_error(error, GetLastError());
  return reinterpret_cast<void*>(address);
}

bool unload_library(t_library library, std::string* error) {
  if (FreeLibrary(reinterpret_cast<HMODULE>(library))) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
