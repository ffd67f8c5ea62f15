// attributes.cpp: Windows file attributes on the owner's write bit. Read-only clears every write
// bit, normal gives the owner's back; a missing file answers attr_invalid.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform {

using namespace posix;

uint32_t file_attributes(const std::string& path, std::string* error) {
  struct stat info;
  if (stat(native_path(path).c_str(), &info) != 0) {
    set_error(error, errno);
    return attr_invalid;
  }
  uint32_t attributes = 0;
  if ((info.st_mode & S_IWUSR) == 0) attributes |= attr_read_only;
  if (S_ISDIR(info.st_mode)) attributes |= attr_directory;
  return attributes == 0 ? attr_normal : attributes;
}

bool set_file_attributes(const std::string& path, uint32_t attributes, std::string* error) {
  if (attributes == attr_invalid) {
    set_error(error, EINVAL);
    return false;
  }
  const std::string native = native_path(path);
  struct stat info;
  if (stat(native.c_str(), &info) != 0) {
    set_error(error, errno);
    return false;
  }
  mode_t mode = info.st_mode & 07777;
  if (attributes & attr_read_only) mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
  else mode |= S_IWUSR;
  if (chmod(native.c_str(), mode) != 0) {
    set_error(error, errno);
    return false;
  }
  return true;
}

}  // namespace platform
