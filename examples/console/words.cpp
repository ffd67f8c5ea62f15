// Word splitting for console commands.
#include "words.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool split_words(const std::string& line, std::vector<std::string>& words, std::size_t limit) {
  std::string word;
  std::string blanks;     // blanks inside the last word, kept once more of it follows
  std::size_t taken = 0;  // words appended by this call
  bool in_word = false;   // a word has begun, possibly an empty quoted one
  bool quoted = false;
  for (std::string::size_type i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        word += line[++i];
      } else {
        word += c;
      }
    } else if (is_blank(c)) {
      if (in_word && taken + 1 >= limit) {
        blanks += c;
        continue;
      }
      if (in_word) {
        words.push_back(word);
        ++taken;
      }
      word.clear();
      in_word = false;
    } else {
      in_word = true;
      word += blanks;
      blanks.clear();
      if (c == '"') quoted = true;
      else word += c;
    }
  }
  if (in_word) words.push_back(word);
  return !quoted;
}
