// The fixture of the tests of saves that fail or die: a first save whose bytes must survive.
#pragma once

#include <string>

#include "cache_support.h"
#include "platform/platform.h"

class CacheSafety : public cache_test {
protected:
  std::string before;

  void save_first() {
    state_object("i_state:a", 1, 2, "first");
    ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);
    before = read("game.prc");
    ASSERT_FALSE(before.empty());
  }
  void expect_previous_file_intact() {
    EXPECT_EQ(read("game.prc"), before);
    EXPECT_EQ(side_files("game.prc"), t_string_list{});
  }
};
