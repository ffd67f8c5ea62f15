// The SDK's block reader when the process has no room for what a block holds: a length that the
// block can hold but no allocation can serve is a refused block (res_failed), never an escaping
// std::bad_alloc, and a stream item read outside the reader fails the stream.
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "object/saved_block.h"
#include "object/stream.h"
#include "support/failing_alloc.h"

namespace {

std::string u32(uint32_t value) {
  std::ostringstream out;
  write_u32(out, value);
  return out.str();
}

TEST(SavedBlockRoom, EveryAllocationThatFailsRefusesTheBlock) {
  // Two names long enough to be allocated (no short-string buffer), each allocation failing in turn.
  const std::string name(100, 'n');
  const std::string bytes = u32(2) + u32(100) + name + u32(100) + name;
  const t_string_list whole(2, name);
  for (uint64_t n = 1;; ++n) {
    std::istringstream in(bytes);
    t_block_reader block(in, static_cast<uint32_t>(bytes.size()));
    bool fired = false;
    try {
      const failing_alloc::t_failure failure(n);
      try {
        const t_string_list names = read_link_names(block);
        fired = failure.happened();
        if (!fired) {
          EXPECT_TRUE(names == whole);
        }
      } catch (core::t_result result) {
        fired = failure.happened();
        EXPECT_TRUE(fired) << "allocation " << n;
        EXPECT_EQ(result, core::res_failed) << "allocation " << n;
      }
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "allocation " << n << " escaped as std::bad_alloc";
      fired = true;
    }
    if (!fired) break;
  }
}

TEST(SavedBlockRoom, AStringItemWithoutRoomFailsTheStream) {
  const std::string bytes = u32(100) + std::string(100, 's');
  std::istringstream in(bytes);
  uint32_t budget = static_cast<uint32_t>(bytes.size());
  std::string text = "kept";
  {
    const failing_alloc::t_failure failure(1);
    EXPECT_NO_THROW(read_string(in, text, &budget));
    EXPECT_TRUE(failure.happened());
  }
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(text, "kept");
}

}  // namespace
