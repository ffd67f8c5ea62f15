// The module authors' trace: with VEK1_TRACE set in the environment, one line per module file on
// standard error. Without it the engine writes nothing.
#pragma once

#include <string>

void trace_module(const std::string& path, const std::string& outcome);
