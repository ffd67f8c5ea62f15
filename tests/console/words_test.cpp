// How the console cuts a command line into words.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "words.h"

namespace {

TEST(ConsoleWords, BlanksSeparateAndQuotesGroup) {
  struct t_row {
    const char* line;
    std::vector<std::string> words;
    bool closed;
  };
  const t_row rows[] = {
      {"", {}, true},
      {" \t ", {}, true},
      {"groups", {"groups"}, true},
      {"  members \t fleet  ", {"members", "fleet"}, true},
      {"create \"i_crawler:a, fleet, depot\"", {"create", "i_crawler:a, fleet, depot"}, true},
      {"join a \"\"", {"join", "a", ""}, true},  // the group with the empty name
      {"save C:\\games\\x.prca", {"save", "C:\\games\\x.prca"}, true},
      {"find \"say \\\"hi\\\" \\\\ \\n\"", {"find", "say \"hi\" \\ \\n"}, true},
      {"a\"b c\"d e", {"ab cd", "e"}, true},
      {"quit\r", {"quit"}, true},  // a script with Windows line ends
      {"create \"i_reactor:a", {"create", "i_reactor:a"}, false},
  };
  for (const t_row& row : rows) {
    std::vector<std::string> words;
    EXPECT_EQ(split_words(row.line, words), row.closed) << row.line;
    EXPECT_EQ(words, row.words) << row.line;
  }
}

}  // namespace
