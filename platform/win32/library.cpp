// library.cpp: dynamic libraries through LoadLibraryExW, GetProcAddress and FreeLibrary. A module
// is loaded by the full path of its file, never by a name that the loader would look for in the
// executable's folder first, and the DLLs it imports are looked for in its own folder first.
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
  std::wstring name;
  if (!file_identity(path, identity) || !to_wide(module_file, name, nullptr)) return -1;
  wchar_t absolute[MAX_PATH];
  const DWORD size = GetFullPathNameW(name.c_str(), MAX_PATH, absolute, nullptr);
  if (size == 0 || size >= MAX_PATH) return -1;
  char text[t_library_names::longest_name];
  const size_t length = to_utf8(absolute, text, sizeof text);
  return length == 0 ? -1 : library_names.name(identity.volume, identity.index, text, length);
}

// The full wide form of an engine path; false, with the reason, when there is none.
bool full_path(const std::string& path, std::wstring& full, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  const DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  full.assign(size, L'\0');
  const DWORD length = size == 0 ? 0 : GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (length == 0 || length >= size) {
    set_error(error, GetLastError(), path);
    return false;
  }
  full.resize(length);
  return true;
}

}  // namespace

t_library load_library(const std::string& path, std::string* error, const std::string* module_file) {
  std::wstring full;
  if (!full_path(path, full, error)) return nullptr;
  // A damaged library, or one for another processor, fails here instead of stopping on a dialog.
  const t_quiet_errors quiet;
  const int named = module_file != nullptr ? name_loaded_file(path, *module_file) : -1;
  // With the altered search path the folder of the full path stands in for the executable's.
  HMODULE module = sys.LoadLibraryExW(full.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  library_names.loaded(named, module);
  if (!module) set_error(error, GetLastError(), path);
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
  std::wstring folder;
  const bool searched = full_path(dependency_folder.empty() ? "." : dependency_folder, folder, nullptr) &&
                        SetDllDirectoryW(folder.c_str());
  t_library library = load_library(path, error, module_file);
  if (searched) SetDllDirectoryW(nullptr);
  return library;
}

std::string library_file(t_library library) {
  wchar_t name[MAX_PATH];
  const DWORD length = library == nullptr ? 0 : GetModuleFileNameW(reinterpret_cast<HMODULE>(library), name, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return {};
  return to_utf8(name, length);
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
