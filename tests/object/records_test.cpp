/*
 * Builds each kind of message record and reads back what its constructor stored, then destroys one
 * of each through a pointer to the common base h_msg. For the second part a template derives from
 * the record class and counts the runs of its own destructor in a variable of the test.
 */
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A record of each class that counts its destruction: destroyed through a pointer to the base,
// it must run its own destructor (and with it its class's, which releases the strings).
template <class record_type>
class counted : public record_type {
public:
  // The counter comes first and is held by reference; the rest is forwarded to the record's own
  // constructor.
  template <class... arguments>
  explicit counted(int& destroyed_, arguments&&... args)
      : record_type(std::forward<arguments>(args)...), destroyed(destroyed_) {}
  ~counted() override { ++destroyed; }

private:
  int& destroyed;
};

TEST(Records, DestroyThroughTheBase) {
  // Strings beyond the small-string size: a destructor that missed them would leak.
  const std::string long_name(100, 'n'), long_path(200, 'p');
  std::istringstream in("x");
  std::ostringstream out;
  // Declared before records, so that the counter still exists if the vector destroys its elements
  // on leaving the test.
  int destroyed = 0;
  std::vector<std::unique_ptr<h_msg>> records;
  records.push_back(std::make_unique<counted<h_msg_module>>(destroyed, long_name, long_path));
  records.push_back(std::make_unique<counted<h_msg_create>>(destroyed, long_name, nullptr, &in, true, 1));
  records.push_back(std::make_unique<counted<h_msg_construct>>(destroyed, long_name, nullptr, nullptr, &in, 1));
  records.push_back(std::make_unique<counted<h_msg_save>>(destroyed, &out));
  records.push_back(std::make_unique<counted<h_msg_tag>>(destroyed, 7u));
  // size is expected to be that of the record's class, not of the wrapper with its extra
  // reference.
  EXPECT_EQ(records[0]->size, sizeof(h_msg_module));
  // Deletes the five records through unique_ptr<h_msg>, which gives one destructor run for each.
  records.clear();
  EXPECT_EQ(destroyed, 5);
}

}  // namespace
