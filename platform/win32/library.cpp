// library.cpp: dynamic libraries through LoadLibraryExW, GetProcAddress and FreeLibrary. A module
// is loaded by the full path of its file, never by a name that the loader would look for in the
// executable's folder first, and the DLLs it imports are looked for in its own folder first.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

t_library load_library(const std::string& path, std::string* error) {
  // A damaged library, or one for another processor, fails here instead of stopping on a dialog.
  std::wstring name;
  if (!to_wide(path, name, error)) return nullptr;
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    set_error(error, GetLastError(), path);
    return nullptr;
  }
  full.resize(length);
  const t_quiet_errors quiet;
  // With the altered search path the folder of the full path stands in for the executable's.
  HMODULE module = LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) set_error(error, GetLastError(), path);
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
