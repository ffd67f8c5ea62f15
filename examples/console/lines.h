// The console's input, one line at a time: a line has a longest length, and input that is not
// ready yet is waited for.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// The longest line that the console takes, without its line end: 1 MB.
inline constexpr std::size_t longest_line = std::size_t(1) << 20;

enum class t_line {
  read,      // a line, perhaps the last one without a line end
  too_long,  // a line longer than longest_line, read to its end and dropped
  ended,     // the end of input, with nothing read
};

// Reads the next line of `in` into text, without its line end ("\n" or "\r\n"). A line too long
// leaves text empty; no more of it than longest_line and a character is held at any time.
t_line read_line(std::FILE* in, std::string& text);
