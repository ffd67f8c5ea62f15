// files.cpp: writing the files the engine writes, only ever into regular files, and what tells
// one file or folder from another.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

bool file_identity(const std::string& path, t_file_identity& identity, std::string* error) {
  struct stat info;
  if (stat(native_path(path).c_str(), &info) != 0) {
    set_error(error, errno);
    return false;
  }
  identity.volume = uint64_t(info.st_dev);
  identity.index = uint64_t(info.st_ino);
  return true;
}

bool is_regular_file(const std::string& path) {
  struct stat info;
  return stat(native_path(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool regular_file_state(const std::string& path, uint64_t& size, int64_t& written, std::string* error) {
  struct stat info;
  if (stat(native_path(path).c_str(), &info) != 0) {
    set_error(error, errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) return false;
  size = uint64_t(info.st_size);
  written = int64_t(info.st_mtim.tv_sec) * 1000000000 + int64_t(info.st_mtim.tv_nsec);
  return true;
}

bool write_file(const std::string& path, const std::string& content, std::string* error) {
  // Non-blocking, so that opening a FIFO without a reader fails instead of waiting for one; and
  // not truncated before the file is known to be a regular one.
  const int fd = open(native_path(path).c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_error(error, errno);  // ENXIO: a FIFO that no one reads
    return false;
  }
  struct stat info;
  bool written = fstat(fd, &info) == 0;
  if (written && !S_ISREG(info.st_mode)) {
    set_error(error, path + " is not a regular file");
    written = false;
  } else if (!written || ftruncate(fd, 0) != 0) {
    set_error(error, errno);
    written = false;
  }
  for (size_t done = 0; written && done < content.size();) {
    const ssize_t size = write(fd, content.data() + done, content.size() - done);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) {
      set_error(error, size < 0 ? errno : EIO);
      written = false;
    } else {
      done += size_t(size);
    }
  }
  if (close(fd) != 0 && written) {
    set_error(error, errno);
    written = false;
  }
  return written;
}

}  // namespace platform
