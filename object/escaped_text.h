// A text made safe for a line of its own: the trace and the console both print names this way.
#pragma once

#include <string>

// The text with every control character (C0, DEL, C1) and every byte that is not part of valid
// UTF-8 written as \xHH, so that no file name can break a line or reach the terminal as a command.
std::string escaped_text(const std::string& text);
