// library.cpp: dynamic libraries through LoadLibraryA, GetProcAddress and FreeLibrary.
#include "../platform.h"
#include "system_calls.h"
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
  HMODULE module = sys.LoadLibraryA(path.c_str());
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

t_library load_library_from(const std::string& path, const std::string& dependency_folder, std::string* error,
                            const std::string* module_file) {
  // The library's own folder is searched first (the altered search path) and then the folder of
  // dependencies in the place of the current folder; the default order comes back afterwards.
  char folder[MAX_PATH];
  const DWORD length =
      GetFullPathNameA(dependency_folder.empty() ? "." : dependency_folder.c_str(), MAX_PATH, folder, nullptr);
  const bool searched = length > 0 && length < MAX_PATH && SetDllDirectoryA(folder);
  // The altered search path is defined only for a full path.
  char full[MAX_PATH];
  const DWORD full_length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  const t_quiet_errors quiet;
  const int named = module_file != nullptr ? name_loaded_file(path, *module_file) : -1;
  HMODULE module = LoadLibraryExA(full_length > 0 && full_length < MAX_PATH ? full : path.c_str(), nullptr,
                                  LOAD_WITH_ALTERED_SEARCH_PATH);
  library_names.loaded(named, module);
  if (!module) set_error(error, GetLastError());
  if (searched) SetDllDirectoryA(nullptr);
  return reinterpret_cast<t_library>(module);
}

std::string library_file(t_library library) {
  char name[MAX_PATH];
  const DWORD length = GetModuleFileNameA(reinterpret_cast<HMODULE>(library), name, MAX_PATH);
  if (library == nullptr || length == 0 || length >= MAX_PATH) return {};
  return std::string(name, length);
}

t_data_symbol find_data_object(t_library library, const char* name, size_t size, const void*& address,
                               std::string& reason) {
  address = nullptr;
  const auto* const export_address =
      reinterpret_cast<const unsigned char*>(GetProcAddress(reinterpret_cast<HMODULE>(library), name));
  if (export_address == nullptr) return t_data_symbol::absent;
  // The image's sections, from the headers the loader mapped: the export must lie in one that
  // holds data, whole. A forwarded export leads into another library, outside this image.
  const auto* const base = reinterpret_cast<const unsigned char*>(library);
  const auto* const dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* const headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(headers);
  const uintptr_t offset = uintptr_t(export_address - base);
  if (export_address < base || offset >= headers->OptionalHeader.SizeOfImage) {
    reason = std::string(name) + " is defined by another library";
    return t_data_symbol::refused;
  }
  for (unsigned i = 0; i < headers->FileHeader.NumberOfSections; ++i, ++section) {
    const uintptr_t from = section->VirtualAddress;
    const uintptr_t extent = section->Misc.VirtualSize != 0 ? section->Misc.VirtualSize : section->SizeOfRawData;
    if (offset < from || offset >= from + extent) continue;
    if ((section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0 || (section->Characteristics & IMAGE_SCN_MEM_READ) == 0) {
      reason = std::string(name) + " is not a data object";
      return t_data_symbol::refused;
    }
    if (offset + size > from + extent) {
      reason = std::string(name) + " lies outside the library's image";
      return t_data_symbol::refused;
    }
    address = export_address;
    return t_data_symbol::found;
  }
  reason = std::string(name) + " lies outside the library's image";
  return t_data_symbol::refused;
}

}  // namespace platform
