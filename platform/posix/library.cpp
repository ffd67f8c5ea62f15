// library.cpp: dynamic libraries through dlopen, dlsym and dlclose.
#include "../platform.h"
#include "posix_common.h"
#include "system_calls.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <memory>

namespace platform {

using namespace posix;

namespace {

// The loader names a missing symbol as the compiler mangled it ("undefined symbol: _Z1fv"): a C++
// name is shown as its source spells it ("f()"). Only that part of the text changes.
std::string demangled(std::string text) {
  static const std::string mark = "undefined symbol: ";
  const size_t from = text.find(mark);
  if (from == std::string::npos) return text;
  const size_t start = from + mark.size();
  const size_t end = text.find_first_of(" ,;\t\n", start);
  const std::string symbol = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  int status = 0;
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(symbol.c_str(), nullptr, nullptr, &status),
                                                    std::free);
  if (status != 0 || name == nullptr) return text;
  return text.replace(start, symbol.size(), name.get());
}

void take_dl_error(std::string* error, const char* otherwise) {
  const char* text = dlerror();
  set_error(error, text ? demangled(text) : otherwise);
}

}  // namespace

t_library load_library(const std::string& path, std::string* error) {
  std::string native = native_path(path);
  // A bare file name means the current directory, as on Windows, not the loader's search path.
  if (native.find('/') == std::string::npos) native = "./" + native;
  void* handle = sys.dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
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
