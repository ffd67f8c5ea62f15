// The SDK's saved block: the link block that the base handler writes, read back under the block's
// budget, and a module's own items written and read in one form.
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "fake_objman.h"
#include "object/h_msg.h"
#include "object/saved_block.h"
#include "object/stream.h"

namespace {

std::string u32(uint32_t value) {
  std::ostringstream out;
  write_u32(out, value);
  return out.str();
}

// A text in its saved form: a four-byte length, then the letters with no terminator, so
// item("i_a:x") is 9 bytes.
std::string item(const std::string& text) { return u32(static_cast<uint32_t>(text.size())) + text; }

// What the base handler for msg_save writes for links of these names.
std::string saved_link_block(const std::vector<std::string>& names) {
  h_object object(nullptr, "i_x:saver", 0);
  // A null object is enough for each link, since the tests compare only the names that come back.
  for (const std::string& name : names) object.links.push_back({name, nullptr, 0});
  std::ostringstream out;
  h_msg_save request(&out);
  EXPECT_EQ(object.dispatch(msg_save, &request), core::res_ok);
  return out.str();
}

// The stream's bytes and the block's size are set apart, so that a row can promise more than the
// stream holds or allow less.
struct link_block_case {
  const char* behaviour;
  std::string bytes;   // what the stream holds
  uint32_t size;       // the block size the reader is given
  bool read;           // the names come back
  std::vector<std::string> names;
  // The defaults add no practical bound of the caller's, which leaves the block size as the limit.
  uint32_t most_links = UINT32_MAX;
  uint32_t longest_name = UINT32_MAX;
};

TEST(SavedBlock, ReadsTheLinkBlockThatTheBaseHandlerWritesAndRefusesWhatTheBlockCannotHold) {
  const std::vector<std::string> two = {"i_reactor:alpha", "i_turret:alpha, fleet"};
  // This is 48 bytes: 4 for the count, then 4 + 15 and 4 + 21 for the names. In a block of 47 the
  // last name lacks one byte; a stream cut to 45 leaves the block promising three bytes that never
  // come.
  const std::string good = saved_link_block(two);
  const std::string empty = saved_link_block({});
  const auto size = [](const std::string& bytes) { return static_cast<uint32_t>(bytes.size()); };
  // Each name costs at least the 4 bytes of its length, which bounds a believable count: 1000
  // names would need 4000 bytes where 9 are left, while 5000 empty names fit exactly in 20000. A
  // count of 3 over two names stays within that bound (12 of 18 bytes), so only the missing third
  // length gives it away.
  const std::vector<link_block_case> rows = {
      {"two names", good, size(good), true, two},
      {"no links: a zero count", empty, size(empty), true, {}},
      {"an empty name", u32(1) + item(""), 8, true, {""}},
      {"a block one byte short of its last name", good, size(good) - 1, false, {}},
      {"a stream that ends inside the last name", good.substr(0, good.size() - 3), size(good), false, {}},
      {"a block too short for the count", u32(0).substr(0, 3), 3, false, {}},
      {"a count one beyond the names present", u32(3) + item("i_a:x") + item("i_b:y"), 22, false, {}},
      {"a count the block cannot hold", u32(1000) + item("i_a:x"), 13, false, {}},
      {"a count of 2^32 - 1", u32(0xffffffffu) + item("i_a:x"), 13, false, {}},
      {"5000 empty names", u32(5000) + std::string(5000 * 4, '\0'), 4 + 5000 * 4, true,
       std::vector<std::string>(5000)},
      {"a count beyond the caller's most", u32(3) + item("a") + item("b") + item("c"), 19, false, {}, 2},
      {"a length of 2^31 in a small block", u32(1) + u32(0x80000000u) + "abc", 11, false, {}},
      {"a length one byte beyond the block", u32(1) + u32(6) + "i_a:x", 13, false, {}},
      {"a name longer than the caller allows", u32(1) + item(std::string(65, 'n')), 73, false, {}, 1, 64},
      {"a name as long as the caller allows", u32(1) + item(std::string(64, 'n')), 72, true,
       {std::string(64, 'n')}, 1, 64},
  };
  for (const link_block_case& row : rows) {
    std::istringstream in(row.bytes);
    t_block_reader block(in, row.size);
    if (row.read) {
      t_string_list names;
      ASSERT_NO_THROW(names = read_link_names(block, row.most_links, row.longest_name)) << row.behaviour;
      EXPECT_EQ(names, row.names) << row.behaviour;
      // finish throws when bytes remain, so this shows that the names took up exactly row.size
      // bytes.
      EXPECT_NO_THROW(block.finish()) << row.behaviour << ": the block is used up";
    } else {
      EXPECT_THROW(read_link_names(block, row.most_links, row.longest_name), core::t_result) << row.behaviour;
    }
  }
}

TEST(SavedBlock, ModuleItemsRoundTripAndRefuseWhatTheCallerDoesNotAllow) {
  std::stringstream io;
  t_block_writer writer(io);
  writer.number(7);
  writer.text("crawler");
  writer.flag(true);
  writer.flag(false);
  // str() copies the contents without moving the read position, so the reader below still starts
  // at the first item.
  const uint32_t size = static_cast<uint32_t>(io.str().size());
  {
    t_block_reader block(io, size);
    // Both bounds are inclusive: 7 passes as the least and the most at once, while the refusals
    // below miss it by one on either side.
    EXPECT_EQ(block.number(7, 7), 7u);
    EXPECT_EQ(block.text(7), "crawler");
    EXPECT_TRUE(block.flag());
    EXPECT_FALSE(block.flag());
    EXPECT_EQ(block.left(), 0u);
    EXPECT_NO_THROW(block.finish());
    EXPECT_THROW(block.number(0, 10), core::t_result) << "nothing is left in the block";
  }
  // Each lambda starts at the first item, the number 7. The text is therefore reached only after
  // number(7, 7), and flag() meets a 7 where it expects a flag. The last one leaves the text and
  // both flags unread for finish to reject.
  const std::vector<std::pair<const char*, std::function<void(t_block_reader&)>>> refusals = {
      {"a number below the least", [](t_block_reader& b) { b.number(8, 9); }},
      {"a number above the most", [](t_block_reader& b) { b.number(0, 6); }},
      {"a text longer than allowed", [](t_block_reader& b) { b.number(7, 7), b.text(6); }},
      {"a flag that is no flag", [](t_block_reader& b) { b.flag(); }},
      {"a block not used up", [](t_block_reader& b) { b.number(7, 7), b.finish(); }},
  };
  for (const auto& [behaviour, read] : refusals) {
    // A new stream for each refusal, because the reads above have moved io to its end.
    std::istringstream in(io.str());
    t_block_reader block(in, size);
    EXPECT_THROW(read(block), core::t_result) << behaviour;
  }
}

TEST(SavedBlock, RestoresLinkNamesThatKeepTheirInterfaces) {
  fake_objman manager;
  // Each row gets its own object, as a successful restore overwrites the link names. The manager
  // is declared first and so outlives them all.
  const auto linked = [&manager] {
    auto object = std::make_unique<h_object>(&manager, "i_crawler:alpha", 0);
    object->links.push_back({"i_reactor:alpha", nullptr, link_critical});
    object->links.push_back({"i_turret:alpha", nullptr, 0});
    return object;
  };
  struct restore_case {
    const char* behaviour;
    std::vector<std::string> saved;
    bool restored;
  };
  // The saved names must match the object's links in number and, position by position, in the part
  // before the colon: the last row holds the right two interfaces swapped and is still refused.
  // The rest of a name may change, and may bring a group after a comma.
  const std::vector<restore_case> rows = {
      {"same interfaces, other names", {"i_reactor:beta", "i_turret:gamma, fleet"}, true},
      {"one link fewer", {"i_reactor:beta"}, false},
      {"one link more", {"i_reactor:beta", "i_turret:beta", "i_turret:gamma"}, false},
      {"an interface changed", {"i_turret:beta", "i_reactor:beta"}, false},
  };
  for (const restore_case& row : rows) {
    const std::string bytes = saved_link_block(row.saved);
    std::istringstream in(bytes);
    t_block_reader block(in, static_cast<uint32_t>(bytes.size()));
    auto object = linked();
    if (row.restored) {
      ASSERT_NO_THROW(restore_links(*object, block)) << row.behaviour;
      EXPECT_EQ(object->links[0].name, row.saved[0]) << row.behaviour;
      EXPECT_EQ(object->links[1].name, row.saved[1]) << row.behaviour;
    } else {
      EXPECT_THROW(restore_links(*object, block), core::t_result) << row.behaviour;
      // With a link too few or too many, the first saved name would fit on its own. Finding alpha
      // still there shows that it was not written before the refusal.
      EXPECT_EQ(object->links[0].name, "i_reactor:alpha") << row.behaviour << ": the links stay as they were";
    }
  }
}

// The form that says where it refused: the item, what the block held there, and the names read
// before it.
TEST(SavedBlock, TheRefusalSaysWhichItemTheBlockCouldNotHold) {
  struct t_row {
    const char* behaviour;
    std::string bytes;
    uint32_t size;
    t_link_block_refusal expected;
    std::vector<std::string> names;  // read before the refusal
    uint32_t most_links = UINT32_MAX;
    uint32_t longest_name = UINT32_MAX;
  };
  // A name of 0 means that the count itself was refused; otherwise names are numbered from 1. The
  // offset at is where the refused item begins in the block, and value stays 0 when the item was
  // cut.
  const auto refusal = [](uint32_t name, uint32_t count, uint32_t at, bool cut, uint32_t value, uint32_t left) {
    return t_link_block_refusal{name, count, at, cut, false, value, left};
  };
  // In the row with a cut length, the count takes 4 bytes and the first name 4 + 5, so the second
  // length begins at 13 and finds 2 of its 4 bytes. In the row with a name too long, the second
  // item begins at 4 + 4 + 2 = 10; its length of 3 fits the 3 bytes left but exceeds the caller's
  // 2.
  const std::vector<t_row> rows = {
      {"a block too short for the count", "ab", 2, refusal(0, 0, 0, true, 0, 2), {}},
      {"a count the block cannot hold", u32(3) + item("i_x:y"), 13, refusal(0, 3, 0, false, 3, 9), {}},
      {"a count beyond the caller's most", u32(3) + item("a") + item("b") + item("c"), 19,
       refusal(0, 3, 0, false, 3, 15), {}, 2},
      {"a name's length beyond the block", u32(1) + u32(50) + "i_x:y", 13, refusal(1, 1, 4, false, 50, 5), {}},
      {"a name's length cut", u32(2) + item("i_x:y") + "ab", 15, refusal(2, 2, 13, true, 0, 2), {"i_x:y"}},
      {"a name longer than the caller allows", u32(2) + item("ab") + item("abc"), 17, refusal(2, 2, 10, false, 3, 3),
       {"ab"}, UINT32_MAX, 2},
      {"a stream that ends inside a name", u32(1) + item("i_x:y").substr(0, 6), 13, refusal(1, 1, 4, true, 0, 0), {}},
  };
  for (const t_row& row : rows) {
    std::istringstream in(row.bytes);
    t_block_reader block(in, row.size);
    // No row expects this entry back: the reader must drop what the list held, even when it
    // refuses the count at once.
    t_string_list names = {"earlier"};
    t_link_block_refusal got;
    // This form returns false and fills in got, where the form used above throws.
    EXPECT_FALSE(read_link_names(block, names, got, row.most_links, row.longest_name)) << row.behaviour;
    EXPECT_EQ(names, row.names) << row.behaviour;
    const t_link_block_refusal& want = row.expected;
    // The five numbers are compared as one vector, so that a mismatch prints them side by side.
    EXPECT_EQ(std::vector<uint32_t>({got.name, got.count, got.at, got.value, got.left}),
              std::vector<uint32_t>({want.name, want.count, want.at, want.value, want.left}))
        << row.behaviour;
    EXPECT_EQ(got.cut, want.cut) << row.behaviour;
    EXPECT_FALSE(got.no_room) << row.behaviour;
  }
  const std::string good = saved_link_block({"i_a:x", "i_b:y, g"});
  std::istringstream in(good);
  t_block_reader block(in, static_cast<uint32_t>(good.size()));
  t_string_list names;
  t_link_block_refusal got;
  // On success the same form returns true, with the list replaced by both names and the block used
  // up.
  EXPECT_TRUE(read_link_names(block, names, got));
  EXPECT_EQ(names, (t_string_list{"i_a:x", "i_b:y, g"}));
  EXPECT_EQ(block.left(), 0u);
}

}  // namespace
