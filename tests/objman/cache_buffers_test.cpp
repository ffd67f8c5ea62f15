// The save writes its frame straight into its own buffer and the load reads heads and positions
// straight from its own: both must give what the stream's calls give, on every stream and at
// every cut of a file.
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cache_support.h"
#include "object/stream.h"
#include "objman/cache_format.h"
#include "objman/cache_streams.h"

using namespace cache_bytes;

namespace {

class CacheBuffers : public cache_test {
protected:
  // Objects whose blocks take every route of the frame: plain, in groups, a head longer than the
  // small buffer, linked, and one block far larger than the save's window, whose size is patched
  // after the window has gone to the file.
  void make_objects() {
    h_object* player = state_object("i_state:player,scene, maps", 7, 1200, "Ann");
    state_object("i_state:" + std::string(300, 'h') + ",scene", 1, 2, "long head");
    state_object("i_state:big", 3, 4, std::string((size_t{5} << 20) / 2, 'b'));
    state_object("i_state:" + std::string(240, 'g') + ",a_group_whose_name_makes_the_head_long", 5, 6, "");
    create("i_alpha:unsaved");
    link(player, "i_state:big", link_critical);
    link(player, "i_state:hud,maps");
  }
};

TEST_F(CacheBuffers, SaveWritesIntoItsOwnBufferWhatAnyStreamGets) {
  make_objects();
  const std::string start = "i_state:player";
  ASSERT_EQ(manager->save_cache("own.prc", &start, nullptr), core::res_ok);
  std::ostringstream out;
  h_msg_save record(&out);
  ASSERT_EQ(manager->broadcast(msg_save, &record, nullptr), core::res_ok);
  ASSERT_EQ(record.count, 4u);
  const std::string file = read("own.prc");
  EXPECT_EQ(file.size(), 12 + 4 + start.size() + out.str().size());
  EXPECT_TRUE(file == header(4) + item(start) + out.str()) << "the file differs from the stream's blocks";
  // A group of its own: the walk over another group than "all".
  const std::string scene = "scene";
  ASSERT_EQ(manager->save_cache("scene.prc", nullptr, &scene), core::res_ok);
  std::ostringstream scene_out;
  h_msg_save scene_record(&scene_out);
  ASSERT_EQ(manager->broadcast(msg_save, &scene_record, &scene), core::res_ok);
  EXPECT_TRUE(read("scene.prc") == header(scene_record.count) + item("") + scene_out.str());
}

// What a walk over a file through the reader meets: every fault and its offset, every head, the
// positions and the stream's state, with each block's data read under its budget as an object
// reads it.
std::string walk(std::istream& in) {
  std::ostringstream log;
  cache_format::t_frame_reader reader(in);
  const auto note = [&](const char* what, cache_format::t_fault fault) {
    log << what << ' ' << int(fault) << '@' << reader.fault_at() << " at " << reader.position() << " tell "
        << std::streamoff(reader.tell()) << " state " << in.rdstate() << '\n';
  };
  cache_format::t_header header;
  const cache_format::t_fault header_fault = reader.read_header(header);
  note("header", header_fault);
  if (is_refusal(header_fault)) return log.str();
  std::string start;
  const cache_format::t_fault start_fault = reader.read_string(start);
  note(start.c_str(), start_fault);
  if (is_refusal(start_fault)) return log.str();
  cache_format::t_block_head head;
  for (uint32_t i = 0; i < header.count && i < 16; ++i) {
    const cache_format::t_fault fault = reader.read_block_head(head);
    log << head.descriptor << ' ' << head.flags << ' ' << head.size << ' ' << head.at << ' ' << head.data_at << '\n';
    note("block", fault);
    if (is_refusal(fault)) break;
    // The data as the state fixture reads it: items under the block's budget, then a look past it.
    uint32_t budget = head.size;
    uint32_t value = 0;
    std::string text;
    read_u32(in, value, &budget);
    read_string(in, text, &budget);
    char rest[8] = {};
    read_bounded(in, rest, budget < sizeof rest ? budget : uint32_t{sizeof rest}, &budget);
    log << value << ' ' << text.size() << ' ' << budget << '\n';
    note("data", cache_format::t_fault::none);
    in.clear();
    in.seekg(std::streamoff(head.data_at + head.size));
  }
  return log.str();
}

TEST_F(CacheBuffers, ReaderGivesThroughTheLoadsBufferWhatAnyStreamGivesAtEveryCut) {
  h_object* player = state_object("i_state:player,scene, maps", 7, 1200, "Ann");
  state_object("i_state:hud", 1, 2, std::string(40, 'l'));
  link(player, "i_state:hud");
  const std::string start = "i_state:player";
  ASSERT_EQ(manager->save_cache("cuts.prc", &start, nullptr), core::res_ok);
  const std::string whole = read("cuts.prc");
  // A count that promises more blocks than there are, and a string length beyond the file.
  std::string more = whole;
  more[8] = 9;
  std::string long_string = whole;
  long_string[12] = 120;
  for (const std::string* file : std::vector<const std::string*>{&whole, &more, &long_string}) {
    for (size_t cut = 0; cut <= file->size(); ++cut) {
      const std::string bytes = file->substr(0, cut);
      write("cut.prc", bytes);
      std::istringstream plain(bytes);
      const std::string expected = walk(plain);
      for (const size_t window : {size_t{1}, size_t{3}, size_t{7}, size_t{1} << 20}) {
        h_cache_readbuf buffer(window);
        ASSERT_TRUE(buffer.open("cut.prc"));
        std::istream in(&buffer);
        EXPECT_EQ(walk(in), expected) << "cut at " << cut << " of " << file->size() << ", window " << window;
      }
    }
  }
}

}  // namespace
