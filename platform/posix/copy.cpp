// copy.cpp: copies of regular files, and their removal, through the table of system calls.
#include "../platform.h"
#include "posix_common.h"
#include "system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

// Writes all n bytes, or fails.
bool write_all(int fd, const char* data, size_t n, off_t offset) {
  while (n > 0) {
    const ssize_t written = sys.pwrite(fd, data, n, offset);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      if (written == 0) errno = EIO;
      return false;
    }
    data += written;
    offset += written;
    n -= static_cast<size_t>(written);
  }
  return true;
}

// Copies what is left to read of `from` into `to`.
bool copy_content(int from, int to) {
  char buffer[64 * 1024];
  off_t offset = 0;
  for (;;) {
    const ssize_t got = sys.read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!write_all(to, buffer, static_cast<size_t>(got), offset)) return false;
    offset += got;
  }
}

}  // namespace

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  const std::string source = native_path(from);
  const std::string target = native_path(to);
  // Non-blocking, so that a FIFO never waits here for a writer; only a regular file is copied.
  const int in = sys.open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (in < 0) {
    set_error(error, errno);
    return false;
  }
  struct stat info;
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    set_error(error, from + " is not a regular file");
    sys.close(in);
    return false;
  }
  const int out = sys.open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0700);
  if (out < 0) {
    set_error(error, errno);
    sys.close(in);
    return false;
  }
  bool copied = copy_content(in, out);
  int code = copied ? 0 : errno;
  if (sys.close(out) != 0 && copied) {
    copied = false;
    code = errno;
  }
  sys.close(in);
  if (!copied) {
    sys.unlink(target.c_str());  // a part of a copy is no copy
    set_error(error, code);
  }
  return copied;
}

bool remove_file(const std::string& path, std::string* error) {
  if (sys.unlink(native_path(path).c_str()) == 0) return true;
  set_error(error, errno);
  return false;
}

bool remove_folder(const std::string& path, std::string* error) {
  if (sys.rmdir(native_path(path).c_str()) == 0) return true;
  set_error(error, errno);
  return false;
}

}  // namespace platform
