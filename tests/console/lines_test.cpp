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
  std::string text = "left over";
  for (t_line kind = t_line::read; kind != t_line::ended && lines.size() < 10;) {
    kind = read_line(in, text);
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

}  // namespace
