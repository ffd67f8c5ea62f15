// Reading the console's input line by line.
#include "lines.h"

#include <cerrno>

#include "terminal.h"

namespace {

// The next character of `in`, or EOF at the end of input and on an error that waiting does not
// mend. A non-blocking input with nothing ready yet is not at its end: it is waited for.
int next_char(std::FILE* in) {
  for (;;) {
    const int c = std::fgetc(in);
    if (c != EOF || !std::ferror(in)) return c;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return EOF;
    std::clearerr(in);
    if (!wait_for_input(in)) return EOF;
  }
}

}  // namespace

t_line read_line(std::FILE* in, std::string& text) {
  text.clear();
  bool too_long = false;
  int c = 0;
  while ((c = next_char(in)) != EOF && c != '\n') {
    if (too_long) continue;
    // One character beyond the longest line may still be the "\r" of its line end.
    if (text.size() > longest_line) {
      too_long = true;
      text.clear();
      continue;
    }
    text += static_cast<char>(c);
  }
  if (!too_long && !text.empty() && text.back() == '\r') text.pop_back();
  if (too_long || text.size() > longest_line) {
    text.clear();
    return t_line::too_long;
  }
  return c != EOF || !text.empty() ? t_line::read : t_line::ended;
}
