// Graphviz's dot, run on a graph's DOT text to draw it into a picture. The program is found on
// the search path and started directly, never through a shell; it reads and writes files of the
// console's own in a new temporary folder, so that nothing it does can reach the user's file or
// wait on it. It runs within a time limit, and at a terminal Escape or Ctrl+C ends the wait; a
// dot that is stopped either way is ended and reaped.
#pragma once

#include <cstdint>
#include <string>

enum class t_drawn {
  done,           // the picture is in `picture`
  not_installed,  // no dot on the search path
  failed,         // dot could not be started, or ended with an error (said in `why`)
  timed_out,      // dot did not finish within the time limit, and was ended
  stopped,        // Escape or Ctrl+C at the terminal ended the wait, and dot
};

// Draws `dot_text` with "dot -T<format> -o OUT IN" within `seconds`, the picture's bytes given
// back in `picture`; dot's own messages go to standard error.
t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, uint32_t seconds, std::string& picture,
                      std::string& why);
