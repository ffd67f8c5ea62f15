// The Windows rules for cutting a parameters text into arguments, so that a
// launch passes the same arguments a Windows program would receive.
#include "posix_common.h"

namespace platform::posix {

std::vector<std::string> split_launch_arguments(const std::string& text) {
  std::vector<std::string> arguments;
  const size_t n = text.size();
  size_t i = 0;
  for (;;) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    if (i == n) break;
    std::string argument;
    bool quoted = false;
    while (i < n) {
      const char c = text[i];
      if (!quoted && (c == ' ' || c == '\t')) break;
      if (c == '\\') {
        size_t j = i;
        while (j < n && text[j] == '\\') ++j;
        const size_t count = j - i;
        if (j < n && text[j] == '"') {
          argument.append(count / 2, '\\');
          if (count % 2 == 1) {
            argument += '"';
            ++j;
          }
        } else {
          argument.append(count, '\\');
        }
        i = j;
      } else if (c == '"') {
        if (quoted && i + 1 < n && text[i + 1] == '"') {
          argument += '"';  // "" inside quotes: one literal quote, still quoted
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += c;
        ++i;
      }
    }
    arguments.push_back(argument);
  }
  return arguments;
}

}  // namespace platform::posix
