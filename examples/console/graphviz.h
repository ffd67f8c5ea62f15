// Graphviz's dot, run on a graph's DOT text to draw it into a picture file. The program is found
// on the search path and started directly, never through a shell: the file name reaches it as
// one argument of its own, whatever it holds.
#pragma once

#include <string>

enum class t_drawn {
  done,           // dot wrote the file
  not_installed,  // no dot on the search path
  failed,         // dot could not be started, or ended with an error (said in `why`)
};

// Draws `dot_text` with "dot -T<format> -o <file>", the text given on dot's standard input; dot's
// own messages go to standard error.
t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, const std::string& file,
                      std::string& why);
