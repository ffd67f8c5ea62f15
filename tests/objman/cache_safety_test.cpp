// A save that fails or dies never costs the previous file; a damaged file never costs more than
// its own bytes.
#include <gtest/gtest.h>

#include "cache_safety.h"
#include "platform/platform.h"

using namespace cache_bytes;

namespace {

TEST_F(CacheSafety, HandlerThatThrowsAResultLeavesThePreviousFile) {
  save_first();
  state_object("i_state:throws_result", 0, 0, "");
  EXPECT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_not_found);
  expect_previous_file_intact();
}

TEST_F(CacheSafety, HandlerThatThrowsAnEngineErrorLeavesThePreviousFileAndItsAttributes) {
  save_first();
  ASSERT_TRUE(platform::set_file_attributes("game.prc", platform::attr_read_only));
  state_object("i_state:throws_except", 0, 0, "");
  EXPECT_THROW(manager->save_cache("game.prc", nullptr, nullptr), errors::h_except);
  EXPECT_NE(platform::file_attributes("game.prc") & platform::attr_read_only, 0u);
  platform::set_file_attributes("game.prc", platform::attr_normal);
  expect_previous_file_intact();
}

TEST_F(CacheSafety, StaleTemporaryFileIsIgnoredByLoadAndReplacedBySave) {
  save_first();
  write(temporary(), "stale bytes of a save that died");
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  state_object("i_state:b", 0, 0, "");
  ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);
  EXPECT_FALSE(exists(temporary()));
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:a", "i_state:b"}));
}

TEST_F(CacheSafety, BlocksLargerThanTheWriteWindowKeepTheirSizes) {
  const std::string big(3u << 20, 'x');
  state_object("i_state:big", 1, 0, big);
  state_object("i_state:small", 2, 0, "s");
  ASSERT_EQ(manager->save_cache("big.prc", nullptr, nullptr), core::res_ok);
  fresh();
  ASSERT_EQ(manager->load_cache("big.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(state_of(find("i_state:big")).label, big);
  EXPECT_EQ(state_of(find("i_state:small")).label, "s");
}

}  // namespace
