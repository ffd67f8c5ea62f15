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

// The word that would be the limit-th takes the rest of the line as it stands: its blanks kept,
// its quotes read as in any word, the blanks at the end of the line dropped.
TEST(ConsoleWords, LastWordTakesTheRestOfTheLine) {
  struct t_row {
    const char* line;
    std::size_t limit;
    std::vector<std::string> words;
    bool closed;
  };
  const t_row rows[] = {
      {"create i_item:sword.1, i_inventory:alpha", 2, {"create", "i_item:sword.1, i_inventory:alpha"}, true},
      {"create   i_a:b,\t g  ", 2, {"create", "i_a:b,\t g"}, true},
      {"create \"i_a:b, g\"", 2, {"create", "i_a:b, g"}, true},
      {"join a \"my\"  \"group\\\"\" x\r", 3, {"join", "a", "my  group\" x"}, true},
      {"join a \"\"", 3, {"join", "a", ""}, true},
      {"save f s g h", 4, {"save", "f", "s", "g h"}, true},
      {"save f s", 4, {"save", "f", "s"}, true},  // fewer words than the limit: each its own
      {"graph x", 1, {"graph x"}, true},
      {"create i_a:b \"c", 2, {"create", "i_a:b c"}, false},
  };
  for (const t_row& row : rows) {
    std::vector<std::string> words;
    EXPECT_EQ(split_words(row.line, words, row.limit), row.closed) << row.line;
    EXPECT_EQ(words, row.words) << row.line;
  }
}

}  // namespace
