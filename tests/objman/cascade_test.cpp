// The removal cascade at any depth and its order, removals started from inside it, the removal
// from many groups, and a manager that cannot be made to free itself.
#include <functional>

#include <gtest/gtest.h>

#include "host/h_host.h"
#include "object/h_msg.h"

namespace {

// A test object whose destructor records its name and then runs what the test gave it.
class member final : public h_object {
public:
  std::vector<std::string>& destroyed;
  std::function<void()> on_destroy;
  member(i_objman* owner_, const std::string& name_, std::vector<std::string>& destroyed_)
      : h_object(owner_, name_, 0), destroyed(destroyed_) {}
  ~member() override {
    destroyed.push_back(name);
    if (on_destroy) on_destroy();
  }
};

class Cascade : public testing::Test {
protected:
  ~Cascade() noexcept override = default;

  std::vector<std::string> destroyed;  // outlives the manager, whose shutdown writes into it
  h_host host = h_host::over_factories({});
  i_objman& manager = host.manager();

  member* make(const std::string& name, h_object* holder = nullptr) {
    auto* object = new member(&manager, name, destroyed);
    EXPECT_EQ(manager.add_to_group(object, nullptr), core::res_ok);
    if (holder != nullptr) manager.add_to_group_of(object, holder);
    return object;
  }
  std::vector<std::string> groups() {
    t_string_list names;
    manager.list_groups(names);
    return names;
  }
  std::vector<std::string> members(const std::string& group) {
    t_string_list names;
    manager.list_group_objects(names, group);
    return names;
  }
};

// Each own group's members in ascending order, each with its whole cascade, the holder last; a
// removal that a destructor starts inside the cascade is done at once.
TEST_F(Cascade, OrderIsDepthFirstInNameOrderWithRemovalsStartedInside) {
  member* holder = make("i_h:h");
  member* b = make("i_c:b", holder);
  member* a = make("i_c:a", holder);
  make("i_d:a1", a);
  member* a2 = make("i_d:a2", a);
  make("i_e:a2x", a2);
  make("i_d:b1", b);
  member* bystander = make("i_z:bystander");
  make("i_z:survivor");
  const std::string in_b_group = "i_c:b";
  a2->on_destroy = [&] { EXPECT_EQ(manager.remove_from_group(bystander, nullptr), core::res_ok); };
  // A member that leaves the own group while the cascade runs is not destroyed by it.
  make("i_e:leaves", b)->on_destroy = [] {};
  a->on_destroy = [&] {
    h_object* leaving = nullptr;
    ASSERT_EQ(manager.find_object("i_e:leaves", &leaving), core::res_ok);
    EXPECT_EQ(manager.remove_from_group(leaving, &in_b_group), core::res_ok);
  };

  EXPECT_EQ(manager.remove_from_group(holder, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_d:a1", "i_e:a2x", "i_d:a2", "i_z:bystander", "i_c:a", "i_d:b1",
                                                 "i_c:b", "i_h:h"}));
  EXPECT_EQ(members("all"), (std::vector<std::string>{"i_e:leaves", "i_z:survivor"}));
  EXPECT_EQ(groups(), std::vector<std::string>{"all"});
}

// Deeper than any stack would take by recursion; the deepest goes first, the first holder last.
TEST_F(Cascade, ChainOfOwnGroupsOfAnyDepthIsDestroyedDeepestFirst) {
  constexpr int depth = 100000;
  std::vector<std::string> names;
  char text[32];
  h_object* holder = nullptr;
  for (int i = 0; i < depth; ++i) {
    std::snprintf(text, sizeof text, "i_n:%07d", i);
    names.emplace_back(text);
    holder = make(text, holder);
  }
  h_object* first = nullptr;
  ASSERT_EQ(manager.find_object(names.front(), &first), core::res_ok);
  EXPECT_EQ(manager.remove_from_group(first, nullptr), core::res_ok);
  ASSERT_EQ(destroyed.size(), names.size());
  EXPECT_TRUE(std::equal(destroyed.begin(), destroyed.end(), names.rbegin()));
  EXPECT_TRUE(members("all").empty());
  EXPECT_EQ(groups(), std::vector<std::string>{"all"});
}

// A cycle that closes at the end of a long chain is cut there, as in a short one.
TEST_F(Cascade, CycleAtTheEndOfALongChainDestroysEachObjectOnce) {
  constexpr int depth = 100;
  char text[32];
  member* first = make("i_n:0000");
  h_object* holder = first;
  for (int i = 1; i < depth; ++i) {
    std::snprintf(text, sizeof text, "i_n:%04d", i);
    holder = make(text, holder);
  }
  manager.add_to_group_of(first, holder);
  EXPECT_EQ(manager.remove_from_group(first, nullptr), core::res_ok);
  EXPECT_EQ(destroyed.size(), size_t(depth));
  EXPECT_EQ(destroyed.back(), "i_n:0000");
  EXPECT_TRUE(members("all").empty());
}

TEST_F(Cascade, ObjectInManyGroupsLeavesEachAndItsNameCanBeFiledAgain) {
  member* object = make("i_a:b");
  std::vector<std::string> names;
  char text[16];
  for (int i = 0; i < 1000; ++i) {
    std::snprintf(text, sizeof text, "g%d", i);
    names.emplace_back(text);
  }
  for (const auto& name : names) ASSERT_EQ(manager.add_to_group(object, &name), core::res_ok);
  make("i_a:c");
  EXPECT_EQ(manager.remove_from_group(object, nullptr), core::res_ok);
  for (const auto& name : names) EXPECT_TRUE(members(name).empty()) << name;

  member* again = make("i_a:b");
  EXPECT_EQ(manager.add_to_group(again, &names[7]), core::res_ok);
  EXPECT_EQ(manager.remove_from_group(again, nullptr), core::res_ok);
  EXPECT_TRUE(members(names[7]).empty());
  EXPECT_EQ(members("all"), std::vector<std::string>{"i_a:c"});
}

TEST_F(Cascade, ManagerIsNeverAMemberAndIgnoresDestroy) {
  const std::string group = "g";
  EXPECT_EQ(manager.add_to_group(&manager, &group), core::res_not_found);
  EXPECT_EQ(manager.add_to_group(&manager, nullptr), core::res_not_found);
  member* holder = make("i_h:h");
  EXPECT_EQ(manager.add_to_group_of(&manager, holder), core::res_ok);
  EXPECT_TRUE(members("i_h:h").empty());
  EXPECT_TRUE(groups() == std::vector<std::string>{"all"});
  EXPECT_EQ(manager.dispatch(msg_destroy, nullptr), core::res_unhandled);
  // Still whole: it files, finds and destroys as before.
  EXPECT_EQ(manager.name, "i_objman:obj_man");
  EXPECT_EQ(manager.remove_from_group(holder, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, std::vector<std::string>{"i_h:h"});
}

}  // namespace
