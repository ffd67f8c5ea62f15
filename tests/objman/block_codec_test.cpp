// The block codec's one rule for an object that does not read exactly its block, and its block
// source, which reads heads where a load and a reload find them and measures an object's reads
// against them.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object/stream.h"
#include "objman/block_codec.h"

namespace {

using t_kind = block_codec::t_block_use::t_kind;
using pos = std::istream::pos_type;

TEST(BlockCodec, OneRuleSaysHowAnObjectUsedItsBlock) {
  struct t_row {
    const char* behaviour;
    pos end;             // where the object left the stream
    bool ended_in_head;  // the head was cut by the end of the file
    t_kind kind;
    uint64_t read;  // of its data
    uint64_t at;    // where it left the stream, as the use gives it
  };
  // A block of 8 data bytes at offset 100 (a cut head: size 0).
  const std::vector<t_row> rows = {
      {"read up to its end", pos(108), false, t_kind::exact, 8, 108},
      {"read some", pos(103), false, t_kind::short_read, 3, 103},
      {"read none", pos(100), false, t_kind::short_read, 0, 100},
      {"read past it", pos(111), false, t_kind::long_read, 11, 111},
      {"moved back before its data", pos(96), false, t_kind::before_data, 0, 96},
      {"left without a position", pos(-1), false, t_kind::no_position, 0, 0},
      {"a cut head, the stream still without a position", pos(-1), true, t_kind::exact, 0, 0},
      {"a cut head, the stream given a position again", pos(100), true, t_kind::head_cut, 0, 0},
  };
  for (const t_row& row : rows) {
    const uint32_t size = row.ended_in_head ? 0 : 8;
    const block_codec::t_block_use use = block_codec::use_of(row.end, 100, size, row.ended_in_head);
    EXPECT_EQ(use.kind, row.kind) << row.behaviour;
    EXPECT_EQ(use.exact(), row.kind == t_kind::exact) << row.behaviour;
    EXPECT_EQ(use.read, row.read) << row.behaviour;
    EXPECT_EQ(use.at, row.at) << row.behaviour;
  }
  EXPECT_TRUE(block_codec::use_of(pos(100), 100, 0).exact()) << "an empty block is read exactly by reading nothing";
}

// One block's frame: L, its descriptor, its flags, S, then data.
std::string block(const std::string& descriptor, const std::string& data) {
  std::ostringstream out;
  write_string(out, descriptor);
  write_u32(out, 2);
  write_string(out, data);  // S and the data have a string item's form
  return out.str();
}

TEST(BlockCodec, SourceReadsHeadsWhereTheyBeginMeasuresTheReadsAndSkipsToTheNextBlock) {
  const std::string blocks = block("i_a:x, g", "12345678") + block("i_a:y", "ab");
  // A head that the end of the stream cuts in its flags.
  std::istringstream in(blocks + block("i_a:z", "").substr(0, 11));
  block_codec::h_block_source source(in);
  cache_format::t_block_head head;
  ASSERT_EQ(source.head(head), cache_format::t_fault::none);
  EXPECT_EQ(head.descriptor, "i_a:x, g");
  EXPECT_EQ(head.size, 8u);
  char bytes[3];
  in.read(bytes, 3);
  const block_codec::t_block_use use = source.use(head);
  EXPECT_EQ(use.kind, t_kind::short_read);
  EXPECT_EQ(use.read, 3u);
  source.skip(head);
  ASSERT_EQ(source.head(head), cache_format::t_fault::none) << "the next head, after the data left unread";
  EXPECT_EQ(head.descriptor, "i_a:y");
  in.read(bytes, 2);
  EXPECT_TRUE(source.use(head).exact());

  // From a stream that has failed, by its offset, as a reload reads its image.
  in.setstate(std::ios::failbit);
  ASSERT_EQ(source.head_at(0, head), cache_format::t_fault::none);
  EXPECT_EQ(head.descriptor, "i_a:x, g");
  EXPECT_EQ(source.use(head).kind, t_kind::short_read) << "none of its data read yet";

  // A head that the end of the stream cuts: its block (of size 0) is read exactly while the
  // stream stays without a position, as the cut left it.
  ASSERT_EQ(source.head_at(blocks.size(), head), cache_format::t_fault::cut_integer);
  EXPECT_EQ(head.descriptor, "i_a:z");
  EXPECT_EQ(head.size, 0u);
  EXPECT_TRUE(source.use(head).exact());
  in.clear();
  EXPECT_EQ(source.use(head).kind, t_kind::head_cut) << "the object's reads gave the stream a position";
}

}  // namespace
