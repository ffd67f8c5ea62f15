// library.cpp: dynamic libraries through dlopen, dlsym and dlclose.
#include "../platform.h"
#include "posix_common.h"

#include <dlfcn.h>

namespace platform {

using namespace posix;

namespace {

void take_dl_error(std::string* error, const char* otherwise) {
  const char* text = dlerror();
  set_error(error, text ? text : otherwise);
}

}  // namespace

t_library load_library(const std::string& path, std::string* error) {
  std::string native = native_path(path);
  // A bare file name means the current directory, as on Windows, not the loader's search path.
  if (native.find('/') == std::string::npos) native = "./" + native;
  void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) take_dl_error(error, "the library could not be loaded");
  return static_cast<t_library>(handle);
}

void* find_symbol(t_library library, const char* name, std::string* error) {
  if (!library) {
    set_error(error, "no library");
    return nullptr;
  }
  dlerror();
  void* address = dlsym(library, name);
  if (!address) take_dl_error(error, "the symbol's address is null");
  return address;
}

bool unload_library(t_library library, std::string* error) {
  if (!library) {
    set_error(error, "no library");
    return false;
  }
  if (dlclose(library) == 0) return true;
  take_dl_error(error, "the library could not be unloaded");
  return false;
}

}  // namespace platform
