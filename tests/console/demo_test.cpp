// The demo modules through the real loader and the real object manager: what their objects save
// after the link block, what they restore from a saved block, and the saved data they refuse.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "host/h_host.h"
#include "object/h_msg.h"
#include "object/stream.h"

namespace {

constexpr int32_t msg_demo_reading = 100;  // the demo modules' own message

// A block as the program cache holds it: the link names, then the state words.
std::string block(const std::vector<std::string>& link_names, const std::vector<uint32_t>& words) {
  std::ostringstream out;
  write_u32(out, static_cast<uint32_t>(link_names.size()));
  for (const auto& name : link_names) write_string(out, name);
  for (const uint32_t word : words) write_u32(out, word);
  return out.str();
}

class Demo : public ::testing::Test {
protected:
  h_host host = h_host::over_files({VEK_DEMO_POWER_MODULE, VEK_DEMO_CRAWLER_MODULE});
  i_objman* manager = &host.manager();

  // Message 1 for descriptor with the saved block `data`, of which `size` bytes are the object's.
  core::t_result restore(const std::string& descriptor, const std::string& data, uint32_t size,
                         h_object** made = nullptr, std::streamoff* consumed = nullptr) {
    std::istringstream in(data);
    h_msg_create request(descriptor, nullptr, &in, true, size);
    const core::t_result result = manager->dispatch(msg_create, &request);
    if (made != nullptr) *made = request.object;
    if (consumed != nullptr) *consumed = in.tellg();
    return result;
  }

  h_object* create(const std::string& descriptor) {
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    EXPECT_EQ(manager->dispatch(msg_create, &request), core::res_ok) << descriptor;
    return request.object;
  }
};

std::string saved(h_object* object) {
  std::ostringstream out;
  h_msg_save request(&out);
  EXPECT_EQ(object->dispatch(msg_save, &request), core::res_ok);
  return out.str();
}

TEST_F(Demo, ObjectsSaveTheirStateAfterTheLinkBlock) {
  EXPECT_EQ(saved(create("i_reactor:a")), block({}, {1, 1}));
  EXPECT_EQ(saved(create("i_crawler:a")), block({"i_reactor:a", "i_turret:a"}, {1, 0}));
  EXPECT_EQ(saved(create("i_turret:a")), block({"i_crawler:a"}, {1, 12}));
  for (const char* name : {"i_reactor:a", "i_crawler:a", "i_turret:a"})
    EXPECT_EQ(manager->find_object(name, nullptr), core::res_ok) << name;
}

TEST_F(Demo, RestoredObjectReadsExactlyItsBlockAndSavesItAgain) {
  // Renamed links keep their saved names; what follows the block is not the object's.
  const std::string data = block({"i_reactor:main, depot", "i_turret:spare"}, {1, 77});
  h_object* crawler = nullptr;
  std::streamoff consumed = 0;
  ASSERT_EQ(restore("i_crawler:r, fleet", data + "next block", static_cast<uint32_t>(data.size()), &crawler, &consumed),
            core::res_ok);
  ASSERT_NE(crawler, nullptr);
  EXPECT_EQ(consumed, static_cast<std::streamoff>(data.size()));
  EXPECT_EQ(saved(crawler), data);
  uint32_t distance = 0;
  EXPECT_EQ(crawler->dispatch(msg_demo_reading, &distance), core::res_ok);
  EXPECT_EQ(distance, 77u);
  EXPECT_EQ(manager->find_object("i_crawler:r, fleet", nullptr), core::res_ok);
}

TEST_F(Demo, BadSavedDataIsRefusedAndLeavesNoObject) {
  const std::string good_crawler = block({"i_reactor:x", "i_turret:x"}, {1, 5});
  struct t_row {
    const char* what;
    const char* descriptor;
    std::string data;
    uint32_t size;  // the block size that the request names
  };
  const auto whole = [](const std::string& data) { return static_cast<uint32_t>(data.size()); };
  // One link whose name claims more bytes than any name may have, or than the block holds.
  const std::string huge_name = std::string("\x01\x00\x00\x00\xff\xff\xff\x7f", 8);
  const std::string long_name = std::string("\x01\x00\x00\x00\xe8\x03\x00\x00", 8) + std::string(12, 'i');
  const t_row rows[] = {
      {"no block at all", "i_reactor:x", "", 0},
      {"a link the reactor does not have", "i_reactor:x", block({"i_crawler:x"}, {1, 1}), whole(block({"i_crawler:x"}, {1, 1}))},
      {"one link too few", "i_crawler:x", block({"i_reactor:x"}, {1, 5}), whole(block({"i_reactor:x"}, {1, 5}))},
      {"a link to another interface", "i_crawler:x", block({"i_reactor:x", "i_crawler:x"}, {1, 5}),
       whole(block({"i_reactor:x", "i_crawler:x"}, {1, 5}))},
      {"an unknown state version", "i_reactor:x", block({}, {2, 1}), whole(block({}, {2, 1}))},
      {"an output of zero", "i_reactor:x", block({}, {1, 0}), whole(block({}, {1, 0}))},
      {"an output above the highest", "i_reactor:x", block({}, {1, 1001}), whole(block({}, {1, 1001}))},
      {"too many rounds", "i_turret:x", block({"i_crawler:x"}, {1, 101}), whole(block({"i_crawler:x"}, {1, 101}))},
      {"a block cut short", "i_crawler:x", good_crawler, whole(good_crawler) - 1},
      {"bytes left over in the block", "i_crawler:x", good_crawler + "pad", whole(good_crawler) + 3},
      {"a file that ends inside the block", "i_crawler:x", good_crawler.substr(0, 20), whole(good_crawler)},
      {"a name longer than any name", "i_turret:x", huge_name, 4096},
      {"a name longer than the block", "i_turret:x", long_name, whole(long_name)},
  };
  for (const t_row& row : rows) {
    h_object* made = nullptr;
    EXPECT_EQ(restore(row.descriptor, row.data, row.size, &made), core::res_failed) << row.what;
    EXPECT_EQ(made, nullptr) << row.what;
    EXPECT_EQ(manager->find_object(row.descriptor, nullptr), core::res_failed) << row.what;
  }
  // The same block, whole, is accepted.
  EXPECT_EQ(restore("i_crawler:x", good_crawler, whole(good_crawler)), core::res_ok);
}

}  // namespace
