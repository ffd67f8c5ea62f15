// How the console reads its input: line by line, a line end with or without "\r", and a line
// longer than the longest one dropped whole, the lines after it read as ever.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "lines.h"
#include "support/temp_folder.h"

namespace {

struct t_got {
  t_line kind;
  std::string text;
  bool operator==(const t_got&) const = default;
};

std::ostream& operator<<(std::ostream& out, const t_got& got) {
  const char* kinds[] = {"read", "too_long", "ended"};
  return out << kinds[static_cast<int>(got.kind)] << " (" << got.text.size() << " bytes)";
}

// Every line that read_line gives for the input, up to the end of input.
std::vector<t_got> lines_of(const std::string& input) {
  test_support::t_temp_folder folder;
  folder.write("input.txt", input);
  std::FILE* in = std::fopen((folder / "input.txt").c_str(), "rb");
  EXPECT_NE(in, nullptr);
  std::vector<t_got> lines;
  if (in == nullptr) return lines;
  t_input input(in);
  std::string text = "left over";
  for (t_line kind = t_line::read; kind != t_line::ended && lines.size() < 10;) {
    kind = read_line(input, text);
    lines.push_back({kind, text});
  }
  std::fclose(in);
  return lines;
}

TEST(ConsoleLines, LongLinesAreDroppedWholeAndTheNextOnesRead) {
  const std::string longest(longest_line, 'x');
  const t_got ended{t_line::ended, ""};
  const t_got too_long{t_line::too_long, ""};
  const t_got next{t_line::read, "next"};
  struct t_row {
    const char* what;
    std::string input;
    std::vector<t_got> lines;
  };
  const t_row rows[] = {
      {"line ends", "a\nb\r\n\nlast",
       {{t_line::read, "a"}, {t_line::read, "b"}, {t_line::read, ""}, {t_line::read, "last"}, ended}},
      {"nothing", "", {ended}},
      {"the longest line", longest + "\nnext\n", {{t_line::read, longest}, next, ended}},
      {"the longest line, \\r\\n", longest + "\r\nnext\n", {{t_line::read, longest}, next, ended}},
      {"one byte more", longest + "y\nnext\n", {too_long, next, ended}},
      {"one byte more, \\r\\n", longest + "y\r\nnext", {too_long, next, ended}},
      {"a \\r inside that is no line end", longest + "\ry\nnext", {too_long, next, ended}},
      {"three times as long", longest + longest + longest + "\nnext", {too_long, next, ended}},
      {"too long at the end of input", longest + "yy", {too_long, ended}},
  };
  for (const t_row& row : rows) EXPECT_EQ(lines_of(row.input), row.lines) << row.what;
}

// Answers held back for a batch go out whenever the console may wait for input: the hook runs
// before every read of the input and never while bytes read before are left, so a script comes in
// a few large reads and is not answered a line at a time.
TEST(ConsoleLines, TheHookBeforeAWaitRunsOnlyWhenEverythingReadIsTaken) {
  struct t_row {
    const char* what;
    std::string input;
    std::size_t lines;        // read before the end
    std::size_t least_hooks;  // the reads that the input takes at least, the end included
    std::size_t most_hooks;
  };
  std::string script;
  for (int i = 0; i < 100000; ++i) script += "create i_reactor:r" + std::to_string(i) + "\n";
  const t_row rows[] = {
      {"nothing", "", 0, 1, 1},
      {"two lines", "a\nb\n", 2, 2, 2},
      {"a last line without its end", "a\nb", 2, 2, 2},
      {"a script of 100 000 lines", script, 100000, 3, 100},
  };
  for (const t_row& row : rows) {
    test_support::t_temp_folder folder;
    folder.write("input.txt", row.input);
    std::FILE* in = std::fopen((folder / "input.txt").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::size_t hooks = 0;
    t_input input(in, [&hooks] { ++hooks; });
    std::string text;
    std::size_t lines = 0;
    while (read_line(input, text) != t_line::ended) {
      ++lines;
      EXPECT_GE(hooks, 1u) << row.what << ": a line read before the first hook";
    }
    // The end once seen is kept: no more reads, no more hooks.
    EXPECT_EQ(read_line(input, text), t_line::ended) << row.what;
    std::fclose(in);
    EXPECT_EQ(lines, row.lines) << row.what;
    EXPECT_GE(hooks, row.least_hooks) << row.what;
    EXPECT_LE(hooks, row.most_hooks) << row.what;
  }
}

}  // namespace
