// Reading the console's input line by line.
#include "lines.h"

#include <cerrno>
#include <new>

#include "terminal.h"

namespace {

constexpr std::size_t block_size = std::size_t(64) << 10;

}  // namespace

t_input::t_input(std::FILE* in, std::function<void()> before_wait)
    : in_(in), before_wait_(std::move(before_wait)), buffer_(new char[block_size]) {}

int t_input::refill() {
  if (ended_) return EOF;
  // This runs once per refill, ahead of the first read, and not again when the loop retries after
  // a wait.
  if (before_wait_) before_wait_();
  for (;;) {
    const long got = read_input(in_, buffer_.get(), block_size);
    if (got > 0) {
      // Byte 0 is returned right here, so next() goes on from byte 1. The cast keeps a byte 0xFF
      // at 255, apart from EOF.
      next_ = 1;
      end_ = static_cast<std::size_t>(got);
      return static_cast<unsigned char>(buffer_[0]);
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait_for_input(in_)) continue;
    ended_ = true;
    return EOF;
  }
}

t_line read_line(t_input& in, std::string& text) {
  text.clear();
  bool too_long = false;
  bool no_memory = false;
  int c = 0;
  while ((c = in.next()) != EOF && c != '\n') {
    if (too_long || no_memory) continue;
    // One character beyond the longest line may still be the "\r" of its line end.
    if (text.size() > longest_line) {
      // Text may reach 1048577 bytes: if the last is "\r" it is dropped below and the line passes
      // at 1048576, else the line is too long.
      too_long = true;
      text.clear();
      continue;
    }
    try {
      text += static_cast<char>(c);
    } catch (const std::bad_alloc&) {
      no_memory = true;
      text.clear();
    }
  }
  if (no_memory) return t_line::no_memory;
  if (!too_long && !text.empty() && text.back() == '\r') text.pop_back();
  if (too_long || text.size() > longest_line) {
    text.clear();
    return t_line::too_long;
  }
  // An empty line stopped at "\n" and counts as read; only EOF with no text left is the end.
  return c != EOF || !text.empty() ? t_line::read : t_line::ended;
}
