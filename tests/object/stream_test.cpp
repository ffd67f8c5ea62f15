#include <sstream>

#include <gtest/gtest.h>

#include "object/stream.h"

namespace {

std::string bytes(std::initializer_list<int> values) {
  std::string text;
  for (int v : values) text.push_back(static_cast<char>(v));
  return text;
}

TEST(Stream, WritesLittleEndianItems) {
  std::ostringstream out;
  write_u32(out, 0x41435250u);
  write_string(out, "abc");
  write_string(out, "");
  write_u32(out, 256);
  EXPECT_EQ(out.str(), bytes({0x50, 0x52, 0x43, 0x41, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 1, 0, 0}));
}

TEST(Stream, RoundTripsBinaryStrings) {
  const std::string text("a\0b\xff", 4);
  std::stringstream io;
  write_string(io, text);
  write_u32(io, 0xfedcba98u);
  std::string back = "old";
  uint32_t value = 0;
  read_string(io, back, nullptr);
  EXPECT_TRUE(read_u32(io, value, nullptr));
  EXPECT_EQ(back, text);
  EXPECT_EQ(value, 0xfedcba98u);
}

struct budget_case {
  const char* behaviour;
  std::string input;
  uint32_t budget;
  std::string expected;       // the string after the read (starts as "old")
  uint32_t budget_after;
  std::streamoff consumed;    // bytes taken from the stream
};

void PrintTo(const budget_case& c, std::ostream* os) { *os << c.behaviour; }

class BudgetedString : public testing::TestWithParam<budget_case> {};

TEST_P(BudgetedString, ConsumesAndKeepsAsDescribed) {
  const auto& c = GetParam();
  std::istringstream in(c.input);
  std::string text = "old";
  uint32_t budget = c.budget;
  read_string(in, text, &budget);
  EXPECT_EQ(text, c.expected);
  EXPECT_EQ(budget, c.budget_after);
  in.clear();
  EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), c.consumed);
}

const std::string abc = bytes({3, 0, 0, 0, 'a', 'b', 'c'});
const std::string long_count = bytes({0xe8, 3, 0, 0}) + std::string(1000, 'x');

INSTANTIATE_TEST_SUITE_P(
    Rows, BudgetedString,
    testing::Values(budget_case{"exact budget", abc, 7, "abc", 0, 7},
                    budget_case{"budget short of the bytes", abc, 6, "old", 2, 7},
                    budget_case{"budget short of the count", abc, 3, "old", 3, 4},
                    budget_case{"count far beyond the budget", long_count, 14, "old", 10, 4 + 256},
                    budget_case{"empty string", bytes({0, 0, 0, 0, 'z'}), 9, "", 5, 4},
                    budget_case{"stream ends inside the bytes", bytes({3, 0, 0, 0, 'a'}), 50,
                                std::string("a\0\0", 3), 43, 5},
                    budget_case{"stream yields no count", "", 50, "", 46, 0}),
    [](const auto& info) { return "row" + std::to_string(info.index); });

TEST(Stream, BoundedReadFailsWithoutTouchingItsDestination) {
  std::istringstream in(std::string(300, 'q'));
  char destination[300] = {};
  uint32_t budget = 299;
  EXPECT_FALSE(read_bounded(in, destination, 300, &budget));
  EXPECT_EQ(budget, 299u);
  EXPECT_EQ(destination[0], 0);
  EXPECT_EQ(in.tellg(), 256);
  EXPECT_TRUE(read_bounded(in, destination, 44, nullptr));
  EXPECT_EQ(destination[43], 'q');
}

TEST(Stream, IntegerItemUnderBudget) {
  std::istringstream in(bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  uint32_t value = 9;
  uint32_t budget = 3;
  EXPECT_FALSE(read_u32(in, value, &budget));
  EXPECT_EQ(value, 9u);
  budget = 4;
  EXPECT_TRUE(read_u32(in, value, &budget));
  EXPECT_EQ(value, 0x08070605u);
  EXPECT_EQ(budget, 0u);
}

}  // namespace
