// The bytes of the fatal report: its first line, the clamping of codes, and its line ends.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "shell/fatal_report.h"

namespace {

// The report's lines, each of which must end in carriage return and line feed.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::string::size_type at = 0;
  // The search resumes two characters past each match, so two line ends in a row give an empty
  // line: "a\r\n\r\n" becomes "a" and "". A tail without its line end is not added to the lines,
  // but leaves `at` short of the size, which the check below catches.
  for (std::string::size_type end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(text.substr(at, end - at));
  EXPECT_EQ(at, text.size()) << "the report must end with a line end";
  return lines;
}

// Code zero has no empty line at its end, unlike the rows from one on, which is why the loop over
// the rows below starts at err_video_mode.
TEST(FatalReport, CodeZeroEndsRightAfterItsRow) {
  EXPECT_EQ(fatal_report_text(err_general), "0000:  Error:\r\nUnknown error\r\n");
}

TEST(FatalReport, CodesOutsideTheTableReportAsSixteen) {
  const std::string sixteen = "0016:  Error:\r\nUnknown error code.\r\n\r\n";
  EXPECT_EQ(fatal_report_text(err_invalid_code), sixteen);
  // 17 is the first code past the table, 10000 the first with five digits, and the limits of
  // int32_t catch a clamp that overflows. The number printed is the clamped one, not the one
  // given.
  for (const int32_t code : {17, 42, 1000, 9999, 10000, INT32_MAX, -1, -3, INT32_MIN})
    EXPECT_EQ(fatal_report_text(code), sixteen) << code;
}

TEST(FatalReport, HeadlineAndEachHintStandOnTheirOwnLines) {
  EXPECT_EQ(lines_of(fatal_report_text(err_video_mode)),
            (std::vector<std::string>{"0001:  Error:", "Impossible to enable videomode.",
                                      "1 DirectX 9.0c not installed.", "2 Install last drivers for your video card.",
                                      "3 Your video card not supports DirectX 8.0+.", "4 Incorrect video settings.",
                                      ""}));
}

TEST(FatalReport, EveryRowIsNumberedHeadlineThenHintsFromOneThenAnEmptyLine) {
  for (int32_t code = err_video_mode; code <= err_invalid_code; ++code) {
    const std::string text = fatal_report_text(code);
    // Stops at either character and then steps over two, so a proper pair is met once, at its
    // carriage return.
    for (std::string::size_type at = 0; (at = text.find_first_of("\r\n", at)) != std::string::npos; at += 2)
      ASSERT_EQ(text.compare(at, 2, "\r\n"), 0) << "a lone carriage return or line feed in code " << code;
    const std::vector<std::string> lines = lines_of(text);
    // Number, headline and closing empty line are the least a row can have; the indexing below
    // relies on it.
    ASSERT_GE(lines.size(), 3u) << code;
    char first[16];
    std::snprintf(first, sizeof first, "%04d:  Error:", code);
    EXPECT_EQ(lines.front(), first);
    EXPECT_FALSE(lines[1].empty()) << code;
    EXPECT_FALSE(lines[1][0] >= '0' && lines[1][0] <= '9') << "the headline of code " << code;
    // Hints start at index 2 and count from one, so lines[2] must begin with "1 ". The last line
    // is left out, and a row of three lines has no hints to check.
    for (size_t hint = 2; hint + 1 < lines.size(); ++hint)
      EXPECT_EQ(lines[hint].rfind(std::to_string(hint - 1) + " ", 0), 0u) << "code " << code << ": " << lines[hint];
    EXPECT_EQ(lines.back(), "") << code;
  }
}

}  // namespace
