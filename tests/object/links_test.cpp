/*
 * Sends msg_link and msg_save to an object through dispatch and compares what they leave behind.
 * For linking, the fixture's manager knows a single object, so the name in a link entry decides
 * whether its lookup succeeds, and the manager's record of names shows how far the walk got. For
 * saving, a parameterised test compares the written link block byte for byte.
 */
#include <sstream>

#include <gtest/gtest.h>

#include "fake_objman.h"
#include "object/h_msg.h"
#include "probe.h"

namespace {

// An object with three link variables and a helper to add links.
class linker : public probe {
public:
  h_object* a = nullptr;
  h_object* b = nullptr;
  h_object* c = nullptr;
  using probe::probe;
  void link(const std::string& name, h_object** target, uint32_t flags = 0) {
    links.push_back({name, target, flags});
  }
};

class Links : public testing::Test {
protected:
  ~Links() noexcept override = default;  // engine objects may throw from their destructors; these do not

  // manager and log come before the two objects: members are destroyed in reverse order, and a
  // probe's destructor still writes to log.
  fake_objman manager;
  probe_log log;
  probe target{log, &manager, "i_t:t"};
  linker object{log, &manager, "i_l:l"};
  h_object* const stale = &target;  // what a variable held before a failed lookup

  void SetUp() override { manager.known["i_t:t"] = &target; }
};

TEST_F(Links, NoLinksResolveToOkAndSetLinked) {
  EXPECT_EQ(object.dispatch(msg_link, nullptr), core::res_ok);
  EXPECT_TRUE(object.linked);
  EXPECT_TRUE(manager.asked.empty());
}

TEST_F(Links, ResultIsThatOfTheLastLink) {
  object.b = stale;
  object.link("i_t:t", &object.a);
  object.link("i_x:missing", &object.b);
  EXPECT_EQ(object.dispatch(msg_link, nullptr), core::res_failed);
  EXPECT_EQ(object.a, &target);
  EXPECT_EQ(object.b, nullptr);
  EXPECT_TRUE(object.linked);

  // a still holds &target from the first round, so the null expected below must come from the
  // failed lookup; the later success then decides the result.
  object.links.clear();
  object.link("i_x:missing", &object.a);
  object.link("i_t:t", &object.b);
  EXPECT_EQ(object.dispatch(msg_link, nullptr), core::res_ok);
  EXPECT_EQ(object.a, nullptr);
  EXPECT_EQ(object.b, &target);
}

TEST_F(Links, FailedCriticalLinkIsFatalAndStopsTheWalk) {
  // Set beforehand, so that false afterwards shows that the failed dispatch reset it.
  object.linked = true;
  object.c = stale;
  object.link("i_t:t", &object.a);
  object.link("i_x:missing", &object.b, link_critical);
  object.link("i_t:t", &object.c);
  try {
    object.dispatch(msg_link, nullptr);
    FAIL() << "no exception";
  } catch (const errors::h_except& e) {
    EXPECT_EQ(e.code, err_sync);
    EXPECT_EQ(e.text, "sync failure");
  }
  EXPECT_FALSE(object.linked);
  EXPECT_EQ(object.a, &target);
  EXPECT_EQ(object.b, nullptr);
  // The third link would have been found; its untouched variable and the two names in asked show
  // that the walk ended at the second.
  EXPECT_EQ(object.c, stale);
  EXPECT_EQ(manager.asked, (std::vector<std::string>{"i_t:t", "i_x:missing"}));
}

TEST_F(Links, LinkWithoutVariableIsLookedUpOnly) {
  object.link("i_x:missing", nullptr);
  EXPECT_EQ(object.dispatch(msg_link, nullptr), core::res_failed);
  EXPECT_TRUE(object.linked);
}

struct block_case {
  std::vector<std::string> names;
  std::string bytes;
};

void PrintTo(const block_case& c, std::ostream* os) { *os << c.names.size() << " links"; }

class LinkBlock : public testing::TestWithParam<block_case> {};

TEST_P(LinkBlock, HoldsTheCountAndEachNameWithItsLength) {
  probe_log log;
  linker object(log);
  for (const auto& name : GetParam().names) object.link(name, &object.a, link_critical);
  std::ostringstream out;
  h_msg_save save(&out);
  EXPECT_EQ(object.dispatch(msg_save, &save), core::res_ok);
  EXPECT_EQ(out.str(), GetParam().bytes);
  EXPECT_EQ(object.dispatch(msg_save, nullptr), core::res_failed);
}

// Numbers take four bytes, low byte first: {"i_a:b"} gives 4 for the count, 4 for the length and 5
// characters, 13 in all. The explicit sizes are needed because a string built from a plain literal
// would end at its first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Blocks, LinkBlock,
    testing::Values(block_case{{}, std::string("\0\0\0\0", 4)},
                    block_case{{"i_a:b"}, std::string("\1\0\0\0\5\0\0\0i_a:b", 13)},
                    block_case{{"x", ""}, std::string("\2\0\0\0\1\0\0\0x\0\0\0\0", 13)}));

}  // namespace
