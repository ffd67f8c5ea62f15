// standard_streams.cpp: the standard streams can be closed, or lead to a reader that has gone,
// without harm to the engine.
#include "../platform.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

void on_ignored_signal(int) {}

}  // namespace

void protect_standard_streams() noexcept {
  // A file opened later would get the lowest free number, and what the engine writes to standard
  // error (the trace, the report's copy) would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
  // Caught rather than ignored: an ignored signal stays ignored in every program the engine
  // starts, a caught one gets its default action back there. A write to a reader that has gone
  // then fails with EPIPE, and one past the file-size limit with EFBIG, which every writer here
  // already handles as a failed write.
  struct sigaction action {};
  action.sa_handler = on_ignored_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &action, nullptr);
  sigaction(SIGXFSZ, &action, nullptr);
}

bool standard_error_is_terminal() noexcept { return isatty(STDERR_FILENO) != 0; }

}  // namespace platform
