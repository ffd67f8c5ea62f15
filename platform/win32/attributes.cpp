// attributes.cpp: file attributes through GetFileAttributesW and SetFileAttributesW.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

uint32_t file_attributes(const std::string& path, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return attr_invalid;
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) set_error(error, GetLastError());
  return attributes;
}

bool set_file_attributes(const std::string& path, uint32_t attributes, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  if (SetFileAttributesW(name.c_str(), attributes)) return true;
  set_error(error, GetLastError());
  return false;
}

}  // namespace platform
