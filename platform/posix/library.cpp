// library.cpp: dynamic libraries through dlopen, dlsym and dlclose.
#include "../platform.h"
#include "posix_common.h"
#include "../library_names.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// The entry that names the file at `native` by `module_file`, absolute and in the system's form;
// -1 when there is none.
int name_loaded_file(const std::string& native, const std::string& module_file) noexcept {
  struct stat info;
  if (stat(native.c_str(), &info) != 0) return -1;
  char absolute[t_library_names::longest_name];
  size_t size = 0;
  if (module_file.empty() || (module_file[0] != '/' && module_file[0] != '\\')) {
    if (getcwd(absolute, sizeof absolute - 1) == nullptr) return -1;
    size = std::strlen(absolute);
    if (absolute[size - 1] != '/') absolute[size++] = '/';
  }
  for (size_t i = 0; i < module_file.size() && size < sizeof absolute; ++i)
    absolute[size++] = module_file[i] == '\\' ? '/' : module_file[i];
  return library_names.name(uint64_t(info.st_dev), uint64_t(info.st_ino), absolute, size);
}

}  // namespace

t_library load_library(const std::string& path, std::string* error, const std::string* module_file) {
  std::string native = native_path(path);
  // A bare file name means the current directory, as on Windows, not the loader's search path.
  if (native.find('/') == std::string::npos) native = "./" + native;
  const int named = module_file != nullptr ? name_loaded_file(native, *module_file) : -1;
  void* handle = dlopen(native.c_str(), RTLD_NOW | RTLD_LOCAL);
  library_names.loaded(named, handle);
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
  library_names.forget(library);
  if (dlclose(library) == 0) return true;
  take_dl_error(error, "the library could not be unloaded");
  return false;
}

}  // namespace platform
