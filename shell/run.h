// The run sequence of the engine, shared by the entry points of every platform.
#pragma once

#include <string>

// Waits for a previous instance, starts the engine on the command line's settings, runs the main
// object and shuts the engine down. Answers 0 after a normal run; a fatal error ends the process
// with status 1 through the fatal error report instead.
int run_engine(const std::string& command_line);
