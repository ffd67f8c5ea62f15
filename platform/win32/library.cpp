// library.cpp: dynamic libraries through LoadLibraryA, GetProcAddress and FreeLibrary.
#include "../platform.h"
#include "win32_common.h"
#include "../library_names.h"

#include <windows.h>

namespace platform {

using namespace win32;

namespace {

// The entry that names the file at `path` by `module_file`, made absolute; -1 when there is none.
int name_loaded_file(const std::string& path, const std::string& module_file) {
  t_file_identity identity;
  if (!file_identity(path, identity)) return -1;
  char absolute[MAX_PATH];
  const DWORD size = GetFullPathNameA(module_file.c_str(), sizeof absolute, absolute, nullptr);
  if (size == 0 || size >= sizeof absolute) return -1;
  return library_names.name(identity.volume, identity.index, absolute, size);
}

}  // namespace

t_library load_library(const std::string& path, std::string* error, const std::string* module_file) {
  // A damaged library, or one for another processor, fails here instead of stopping on a dialog.
  const t_quiet_errors quiet;
  const int named = module_file != nullptr ? name_loaded_file(path, *module_file) : -1;
  HMODULE module = LoadLibraryA(path.c_str());
  library_names.loaded(named, module);
  if (!module) set_error(error, GetLastError());
  return reinterpret_cast<t_library>(module);
}

void* find_symbol(t_library library, const char* name, std::string* error) {
  FARPROC address = GetProcAddress(reinterpret_cast<HMODULE>(library), name);
  if (!address) set_error(error, GetLastError());
  return reinterpret_cast<void*>(address);
}

bool unload_library(t_library library, std::string* error) {
  library_names.forget(library);
  if (FreeLibrary(reinterpret_cast<HMODULE>(library))) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
