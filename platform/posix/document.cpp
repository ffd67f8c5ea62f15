// document.cpp: showing the fatal report. The viewer named by VEK1_VIEWER, else xdg-open when a
// graphical session exists, else a copy on standard error; never a shell, never waiting.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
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

bool copy_to_standard_error(const std::string& path, std::string* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    set_error(error, errno);
    return false;
  }
  char buffer[4096];
  bool copied = true;
  for (;;) {
    const ssize_t size = read(fd, buffer, sizeof buffer);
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
  }
  close(fd);
  return copied;
}

}  // namespace

bool show_document(const std::string& path, std::string* error) {
  const std::string native = native_path(path);
  // Each way that fails falls through to the next, so the report is not lost.
  if (set_in_environment("VEK1_VIEWER") && start_viewer(getenv("VEK1_VIEWER"), native, error)) return true;
  if ((set_in_environment("DISPLAY") || set_in_environment("WAYLAND_DISPLAY")) &&
      start_viewer("xdg-open", native, error)) {
    return true;
  }
  return copy_to_standard_error(native, error);
}

}  // namespace platform
