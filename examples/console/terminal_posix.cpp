// The console's terminal on POSIX systems: the process's own standard input and output.
#include <cstdio>

#include <unistd.h>

#include "terminal.h"

bool open_terminal() { return isatty(fileno(stdin)) != 0; }
