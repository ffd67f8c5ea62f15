// escape.cpp: the Escape poll on the controlling terminal. Escape counts as down when an Escape
// byte is waiting there; the terminal is read without blocking in non-canonical mode and its
// settings are put back at once. No terminal, or one this process does not own: never down.
#include "../platform.h"

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

bool escape_down() {
  const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  bool down = false;
  struct termios saved;
  // A background process that touched the terminal settings would be stopped by SIGTTOU.
  if (tcgetpgrp(fd) == getpgrp() && tcgetattr(fd, &saved) == 0) {
    struct termios raw = saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &raw) == 0) {
      char buffer[64];
      ssize_t size;
      while ((size = read(fd, buffer, sizeof buffer)) > 0 || (size < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < size; ++i) down = down || buffer[i] == '\x1b';
      }
      while (tcsetattr(fd, TCSANOW, &saved) != 0 && errno == EINTR) {
      }
    }
  }
  close(fd);
  return down;
}

}  // namespace platform
