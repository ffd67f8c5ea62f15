/*
 * Pins down the byte format of the integer and string items and how reads behave when a budget or
 * the stream runs out. The first tests state the expected bytes, budgets and positions outright.
 * The later ones run an item and the standard stream's own calls side by side, on two equal
 * streams put into the same situation, and compare the bytes, state and flushes they leave.
 */
#include <cctype>
#include <cstdint>
#include <sstream>
#include <streambuf>
#include <string>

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
  // The explicit length 4 keeps the zero byte inside; without it the string would be just "a".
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
  // tellg returns -1 while the stream is in a failed state, as it is after the rows that run out
  // of input.
  in.clear();
  EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), c.consumed);
}

const std::string abc = bytes({3, 0, 0, 0, 'a', 'b', 'c'});
const std::string long_count = bytes({0xe8, 3, 0, 0}) + std::string(1000, 'x');

// The count costs 4 of the budget, then the bytes cost their number: 7 - 4 - 3 = 0. With a budget
// of 6, 2 remain after the count, too few for 3 bytes: the text stays "old", yet those bytes leave
// the stream. A count of 1000 against 10 left takes 256 of them. When the stream itself ends early
// the full length is still charged, 50 - 4 - 3 = 43, and the text is padded with zeros.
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
  // 300 is above the budget of 299: the call takes 256 bytes off the stream but charges nothing.
  EXPECT_FALSE(read_bounded(in, destination, 300, &budget));
  EXPECT_EQ(budget, 299u);
  EXPECT_EQ(destination[0], 0);
  EXPECT_EQ(in.tellg(), 256);
  // 300 - 256 = 44 bytes are left, and a null budget sets no limit, so they are all read.
  EXPECT_TRUE(read_bounded(in, destination, 44, nullptr));
  EXPECT_EQ(destination[43], 'q');
}

TEST(Stream, IntegerItemUnderBudget) {
  std::istringstream in(bytes({1, 2, 3, 4, 5, 6, 7, 8}));
  uint32_t value = 9;
  uint32_t budget = 3;
  // The refused read still takes the bytes 1 to 4 off the stream, so the next one yields 5 to 8,
  // low byte first: 0x08070605.
  EXPECT_FALSE(read_u32(in, value, &budget));
  EXPECT_EQ(value, 9u);
  budget = 4;
  EXPECT_TRUE(read_u32(in, value, &budget));
  EXPECT_EQ(value, 0x08070605u);
  EXPECT_EQ(budget, 0u);
}

// ---- the items against the stream's own calls ---------------------------------------------------
// The items take their bytes from the buffer in one call, without the stream's read and write:
// each situation below must leave the bytes, the state and the position as those calls do.

// An unbuffered sink that takes at most `room` bytes and counts its flushes.
class counting_buffer : public std::streambuf {
public:
  // No put area is set up, so characters reach overflow one at a time and the limit is exact to
  // the byte.
  explicit counting_buffer(size_t room = SIZE_MAX) : room_(room) {}
  int syncs = 0;
  const std::string& str() const { return bytes_; }

protected:
  int sync() override {
    ++syncs;
    return 0;
  }
  int_type overflow(int_type c) override {
    // A call with eof carries no character to store; not_eof returns a value that means success.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (bytes_.size() >= room_) return traits_type::eof();
    bytes_.push_back(traits_type::to_char_type(c));
    return c;
  }

private:
  size_t room_;
  std::string bytes_;
};

enum class t_setting { plain, failed, tied, at_end_only };

// A row's label as a test name: its letters and digits.
template <class row>
std::string row_name(const testing::TestParamInfo<row>& info) {
  // Googletest does not accept spaces or commas in test names; "eof alone, none asked" becomes
  // "eofalonenoneasked". Labels in one table must still differ after that.
  std::string name;
  for (const char* c = info.param.label; *c != '\0'; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

// The tie and the settings that both tables below share.
class stream_situation {
protected:
  counting_buffer tie_buffer;
  std::ostream tied_to{&tie_buffer};

  void set_up(std::ios& stream, t_setting setting) {
    if (setting == t_setting::failed) stream.setstate(std::ios::failbit);
    if (setting == t_setting::tied) stream.tie(&tied_to);
  }
};

struct read_case {
  const char* label;
  std::string bytes;
  uint32_t n;
  t_setting setting;
};

class StreamRead : public testing::TestWithParam<read_case>, protected stream_situation {};

TEST_P(StreamRead, LeavesWhatTheStreamsReadLeaves) {
  const read_case& row = GetParam();
  std::istringstream ours(row.bytes), theirs(row.bytes);
  for (std::istream* in : {&ours, &theirs}) {
    set_up(*in, row.setting);
    if (row.setting == t_setting::at_end_only) {
      // Seeking to the end sets no state bit; the peek that finds no byte there sets eofbit
      // without failbit.
      in->seekg(0, std::ios::end);
      in->peek();  // eof alone
    }
  }
  std::string got(row.n, '\0'), expected(row.n, '\0');
  // True even in the rows where the stream falls short or had failed before: the result tells
  // about the budget, and a shortage shows in the stream's state.
  EXPECT_TRUE(read_bounded(ours, got.data(), row.n, nullptr));
  // Both streams are tied to the same buffer, so the count is taken between the two reads; later
  // flushes belong to theirs.
  const int syncs_ours = tie_buffer.syncs;
  theirs.read(expected.data(), row.n);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(ours.rdstate(), theirs.rdstate());
  EXPECT_EQ(syncs_ours, tie_buffer.syncs - syncs_ours);
  ours.clear();
  theirs.clear();
  EXPECT_EQ(ours.tellg(), theirs.tellg());
}

INSTANTIATE_TEST_SUITE_P(
    Situations, StreamRead,
    testing::Values(read_case{"whole", "abcdefgh", 5, t_setting::plain},
                    read_case{"short", "abc", 5, t_setting::plain},
                    read_case{"nothing", "", 4, t_setting::plain},
                    read_case{"none asked", "abc", 0, t_setting::plain},
                    read_case{"failed before", "abcdefgh", 4, t_setting::failed},
                    read_case{"tied", "abcdefgh", 4, t_setting::tied},
                    read_case{"eof alone", "abcd", 4, t_setting::at_end_only},
                    read_case{"eof alone, none asked", "abcd", 0, t_setting::at_end_only}),
    row_name<read_case>);

// The string item as two items of the stream's own: the count byte by byte, the bytes by write.
void reference_string(std::ostream& out, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  // sputc goes to the buffer without looking at the stream's state, so the check that the stream's
  // own output calls make first is done by hand.
  if (!out.good()) out.setstate(std::ios::failbit);
  // Low byte first, at shifts 0, 8, 16 and 24: a length of 300 gives 44, 1, 0, 0. The loop stops
  // at the first byte refused.
  for (int shift = 0; shift < 32 && out.good(); shift += 8)
    if (std::streambuf::traits_type::eq_int_type(out.rdbuf()->sputc(static_cast<char>(length >> shift)),
                                                 std::streambuf::traits_type::eof()))
      out.setstate(std::ios::badbit);
  // On a good stream this call flushes the tied stream and, under unitbuf, the sink as well, which
  // sputc does not. It is made for an empty text too, so that those flushes still happen.
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

struct write_case {
  const char* label;
  std::string text;
  size_t room;
  t_setting setting;
  bool unitbuf;
};

class StreamWrite : public testing::TestWithParam<write_case>, protected stream_situation {};

TEST_P(StreamWrite, LeavesWhatTheStreamsWriteLeaves) {
  const write_case& row = GetParam();
  counting_buffer ours_buffer(row.room), theirs_buffer(row.room);
  std::ostream ours(&ours_buffer), theirs(&theirs_buffer);
  int tie_syncs[2] = {};
  int i = 0;
  for (std::ostream* out : {&ours, &theirs}) {
    set_up(*out, row.setting);
    if (row.unitbuf) out->setf(std::ios::unitbuf);
    const int before = tie_buffer.syncs;
    if (out == &ours) {
      write_string(*out, row.text);
    } else {
      reference_string(*out, row.text);
    }
    tie_syncs[i++] = tie_buffer.syncs - before;
  }
  EXPECT_EQ(ours_buffer.str(), theirs_buffer.str());
  EXPECT_EQ(ours.rdstate(), theirs.rdstate());
  EXPECT_EQ(ours_buffer.syncs, theirs_buffer.syncs);
  // Whether the tied stream was flushed has to agree, not how often.
  EXPECT_EQ(tie_syncs[0] > 0, tie_syncs[1] > 0);
}

// The four count bytes come on top of the text: 60 characters make 64 bytes, 61 make 65. A room of
// 6 takes the count and "ab" of "abcdef", a room of 2 half the count, and a room of 50 the count
// and 46 of the 100 characters.
INSTANTIATE_TEST_SUITE_P(
    Situations, StreamWrite,
    testing::Values(write_case{"short", "abc", SIZE_MAX, t_setting::plain, false},
                    write_case{"empty", "", SIZE_MAX, t_setting::plain, false},
                    write_case{"longest in one write", std::string(60, 'x'), SIZE_MAX, t_setting::plain, false},
                    write_case{"longer", std::string(61, 'y'), SIZE_MAX, t_setting::plain, false},
                    write_case{"no room for the count", "abc", 2, t_setting::plain, false},
                    write_case{"no room for the bytes", "abcdef", 6, t_setting::plain, false},
                    write_case{"no room for a long one", std::string(100, 'z'), 50, t_setting::plain, false},
                    write_case{"failed before", "abc", SIZE_MAX, t_setting::failed, false},
                    write_case{"tied", "abc", SIZE_MAX, t_setting::tied, false},
                    write_case{"flushed after every write", "abc", SIZE_MAX, t_setting::plain, true}),
    row_name<write_case>);

}  // namespace
