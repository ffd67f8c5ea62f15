// The console's terminal on POSIX systems: the process's own standard input and output.
#include <cerrno>
#include <cstdio>

#include <poll.h>
#include <unistd.h>

#include "terminal.h"

bool open_terminal() { return isatty(fileno(stdin)) != 0; }

long read_input(std::FILE* in, char* buffer, std::size_t size) {
  return static_cast<long>(read(fileno(in), buffer, size));
}

bool wait_for_input(std::FILE* in) {
  pollfd ready{fileno(in), POLLIN, 0};
  for (;;) {
    const int result = poll(&ready, 1, -1);
    // The end of a pipe (POLLHUP) is read as the end of input by the next read.
    if (result > 0) return (ready.revents & POLLNVAL) == 0;
    if (result < 0 && errno != EINTR) return false;
  }
}
