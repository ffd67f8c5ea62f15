// The module authors' trace: with VEK1_TRACE set in the environment (to anything but "" or "0"),
// one line per module file on standard error. Without it the engine writes nothing.
#pragma once

#include <string>

void trace_module(const std::string& path, const std::string& outcome);

// The text with every control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 written as \xHH, so that no file name can break a line or reach the terminal as a command.
std::string trace_escaped(const std::string& text);
