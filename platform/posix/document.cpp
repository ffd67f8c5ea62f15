// document.cpp: showing the fatal report. The viewer named by VEK1_VIEWER, else xdg-open when a
// graphical session exists, else a copy on standard error; never a shell, never waiting.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

bool set_in_environment(const char* name) {
  const char* value = getenv(name);
  return value && *value;
}

bool start_viewer(const std::string& viewer, const std::string& path, std::string* error) {
  const std::string program = viewer.find('/') == std::string::npos ? find_in_path(viewer) : viewer;
  if (program.empty()) {
    set_error(error, viewer + ": no such program in PATH");
    return false;
  }
  pid_t child;
  const int code = spawn(program, {viewer, path}, nullptr, child);
  if (code != 0) {
    set_error(error, code);
    return false;
  }
  reap_later(child);
  return true;
}

// At most the size the file had when it was opened: a file that grows, or leads to a device such as
// /dev/zero, must not keep the copy going.
bool copy_to_standard_error(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    set_error(error, errno);
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    set_error(error, path + " is not a regular file");
    close(fd);
    return false;
  }
  char buffer[4096];
  bool copied = true;
  for (off_t left = info.st_size; left > 0;) {
    const ssize_t size = read(fd, buffer, size_t(left) < sizeof buffer ? size_t(left) : sizeof buffer);
    if (size < 0 && errno == EINTR) continue;
    if (size <= 0) {
      if (size < 0) {
        set_error(error, errno);
        copied = false;
      }
      break;
    }
    for (ssize_t done = 0; done < size;) {
      const ssize_t written = write(STDERR_FILENO, buffer + done, size_t(size - done));
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) {
        set_error(error, errno);
        close(fd);
        return false;
      }
      done += written;
    }
    left -= size;
  }
  close(fd);
  return copied;
}

// Something that is there but is no regular file (a FIFO, a device) is not handed on: a viewer
// would wait on it or read it without end. A missing one still is, as on Windows.
bool showable(const std::string& native, std::string* error) {
  struct stat info;
  if (stat(native.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return true;
  set_error(error, native + " is not a regular file");
  return false;
}

}  // namespace

bool show_document(const std::string& path, std::string* error) {
  const std::string native = native_path(path);
  if (!showable(native, error)) return false;
  // Each way that fails falls through to the next, so the report is not lost.
  if (set_in_environment("VEK1_VIEWER") && start_viewer(getenv("VEK1_VIEWER"), native, error)) return true;
  if ((set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY")) &&
      start_viewer("xdg-open", native, error)) {
    return true;
  }
  return copy_to_standard_error(native, error);
}

}  // namespace platform
