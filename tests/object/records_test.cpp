#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "object/h_object.h"

namespace {

TEST(Records, StartWithTheirSizeAndEmptyResults) {
  std::istringstream in("x");
  std::ostringstream out;
  const h_msg_create create("i_a:b,g", nullptr, &in, true, 1);
  EXPECT_EQ(create.size, sizeof(h_msg_create));
  EXPECT_EQ(create.object, nullptr);
  EXPECT_EQ(create.descriptor, "i_a:b,g");
  EXPECT_TRUE(create.join_sender_group);
  EXPECT_EQ(create.stream, &in);
  EXPECT_EQ(create.block_size, 1u);

  const h_msg_save save(&out);
  EXPECT_EQ(save.size, sizeof(h_msg_save));
  EXPECT_EQ(save.count, 0u);
  EXPECT_EQ(save.sender, nullptr);

  const h_msg_module module("net", "bin\\net.dll");
  EXPECT_EQ(module.size, sizeof(h_msg_module));
  EXPECT_EQ(module.path, "bin\\net.dll");

  const h_msg_tag tag(7);
  EXPECT_EQ(tag.size, sizeof(h_msg_tag));
  EXPECT_EQ(tag.value, 7u);

  const h_msg_construct construct("b", nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(construct.size, sizeof(h_msg_construct));
  EXPECT_EQ(construct.name, "b");
}

TEST(Records, DestroyThroughTheBase) {
  // Strings beyond the small-string size: a destructor that missed them would leak.
  std::unique_ptr<h_msg> record =
      std::make_unique<h_msg_module>(std::string(100, 'n'), std::string(200, 'p'));
  EXPECT_EQ(record->size, sizeof(h_msg_module));
  record.reset();
  SUCCEED();
}

}  // namespace
