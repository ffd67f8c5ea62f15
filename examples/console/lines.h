// The console's input, one line at a time: a line has a longest length, and input that is not
// ready yet is waited for.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

// The longest line that the console takes, without its line end: 1 MB.
inline constexpr std::size_t longest_line = std::size_t(1) << 20;

enum class t_line {
  read,      // a line, perhaps the last one without a line end
  too_long,  // a line longer than longest_line, read to its end and dropped
  ended,     // the end of input, with nothing read
  no_memory, // a line that found no memory to be held in, read to its end and dropped
};

// An input stream's descriptor read in blocks of the console's own, past the stream's buffer, so
// that the console knows when a read may wait: only once every byte read before has been taken.
// That is when answers held back for a batch must go out, or a program that waits for them before
// it writes on never gets them.
class t_input {
public:
  // `before_wait`, when given, runs before every read of the input that may wait. Nothing else
  // reads `in` meanwhile.
  explicit t_input(std::FILE* in, std::function<void()> before_wait = {});

  // The next byte, or EOF at the end of input and on an error that waiting does not mend. A
  // non-blocking input with nothing ready yet is not at its end: it is waited for.
  int next() { return next_ < end_ ? static_cast<unsigned char>(buffer_[next_++]) : refill(); }

private:
  int refill();

  std::FILE* in_;
  std::function<void()> before_wait_;
  std::unique_ptr<char[]> buffer_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;  // the end once seen stays: a terminal is not read again after it
};

// Reads the next line of `in` into text, without its line end ("\n" or "\r\n"). A line too long
// leaves text empty; no more of it than longest_line and a character is held at any time. A line
// that memory cannot hold is read to its end all the same, so that no part of it runs as a line.
t_line read_line(t_input& in, std::string& text);
