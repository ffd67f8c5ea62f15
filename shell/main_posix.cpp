// The engine's entry point on POSIX systems: the arguments stand for the Windows command line.
#include "shell/command_line.h"
#include "shell/run.h"

int main(int argc, char** argv) { return run_engine(joined_arguments(argc, argv)); }
