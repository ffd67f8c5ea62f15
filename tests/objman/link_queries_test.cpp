// Listing, renaming and checking the links of objects made by a real module.
#include <gtest/gtest.h>

#include "linked_fixture.h"

namespace {

using LinkQueries = linked_test;

TEST_F(LinkQueries, ListLinksAppendsEveryNameOrOnlyTheCriticalOnesInOrder) {
  links({{"i_node:x", "i_a:a", true}, {"i_node:x", "i_b:b", false}, {"i_node:x", "", true}});
  h_object* x = create("i_node:x");
  h_object* bare = create("i_node:bare");
  t_string_list names{"kept"};
  manager->list_links(x, names, false);
  EXPECT_EQ(names, (t_string_list{"kept", "i_a:a", "i_b:b", ""}));
  names = {"kept"};
  manager->list_links(x, names, true);
  EXPECT_EQ(names, (t_string_list{"kept", "i_a:a", ""}));
  manager->list_links(bare, names, false);
  EXPECT_EQ(names.size(), 3u);
}

struct rename_case {
  const char* behaviour;
  t_string_list names;
  t_string_list interfaces;
  bool throws;
  t_string_list after;
};

void PrintTo(const rename_case& c, std::ostream* os) { *os << c.behaviour; }

class RenameLinks : public linked_test, public testing::WithParamInterface<rename_case> {};

TEST_P(RenameLinks, RenamesInStepAndStopsAtTheFirstMismatch) {
  links({{"i_node:x", "i_gun:a, weapons", true}, {"i_node:x", "i_cam:b", false}});
  h_object* x = create("i_node:x");
  ASSERT_EQ(x->links.size(), 2u);
  h_object** const targets[] = {x->links[0].target, x->links[1].target};
  const auto& c = GetParam();
  if (c.throws) {
    try {
      manager->rename_links(c.names, c.interfaces, x);
      ADD_FAILURE() << "no res_failed thrown";
    } catch (core::t_result result) {
      EXPECT_EQ(result, core::res_failed);
    }
  } else {
    manager->rename_links(c.names, c.interfaces, x);
  }
  t_string_list after;
  manager->list_links(x, after, false);
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(x->links[0].target, targets[0]);
  EXPECT_EQ(x->links[1].target, targets[1]);
  EXPECT_EQ(x->links[0].flags, link_critical);
  EXPECT_EQ(x->links[1].flags, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenameLinks,
    testing::Values(
        rename_case{"matching interfaces rename every link and drop the group list",
                    {"x", "y"}, {"i_gun", "i_cam"}, false, {"i_gun:x", "i_cam:y"}},
        rename_case{"interfaces beyond the links are ignored",
                    {"x", "y"}, {"i_gun", "i_cam", "i_more"}, false, {"i_gun:x", "i_cam:y"}},
        rename_case{"more names than links change nothing",
                    {"x", "y", "z"}, {"i_gun", "i_cam", "i_z"}, true, {"i_gun:a, weapons", "i_cam:b"}},
        rename_case{"fewer names than links change nothing",
                    {"x"}, {"i_gun", "i_cam"}, true, {"i_gun:a, weapons", "i_cam:b"}},
        rename_case{"fewer interfaces than links change nothing",
                    {"x", "y"}, {"i_gun"}, true, {"i_gun:a, weapons", "i_cam:b"}},
        rename_case{"a wrong second interface keeps the first renaming only",
                    {"x", "y"}, {"i_gun", "i_bad"}, true, {"i_gun:x", "i_cam:b"}},
        rename_case{"a wrong first interface changes nothing",
                    {"x", "y"}, {"i_cam", "i_cam"}, true, {"i_gun:a, weapons", "i_cam:b"}}));

class UnresolvedLinks : public linked_test {
protected:
  void SetUp() override {
    linked_test::SetUp();
    links({{"i_node:hero", "i_weapon:main", true},
           {"i_node:hero", "i_node:ally", false},
           {"i_node:hero", "i_node:ally, squad", false},
           {"i_node:hero", "i_node:ally, friends", true},
           {"i_node:ally", "i_node:ghost", false}});
    create("i_node:hero, squad");
    create("i_node:ally, friends");
  }
};

TEST_F(UnresolvedLinks, ListsTheMembersLinksThatDoNotResolveWhereTheyAreSearched) {
  const std::string squad = "squad";
  const std::string friends = "friends";
  const std::string all = "all";
  const std::string nowhere = "nowhere";
  const t_string_list hero = {"i_node:hero, i_weapon:main, CRITICAL", "i_node:hero, i_node:ally, squad"};
  const t_string_list ally = {"i_node:ally, i_node:ghost"};
  struct t_row {
    const std::string* group;
    t_string_list entries;
  } const rows[] = {
      {nullptr, {ally[0], hero[0], hero[1]}},  // members in name order
      {&all, {ally[0], hero[0], hero[1]}},
      {&squad, hero},
      {&friends, ally},
      {&nowhere, {}},
  };
  for (const auto& row : rows) {
    t_string_list names{"kept"};
    manager->list_unresolved_links(names, row.group);
    t_string_list expected{"kept"};
    expected.insert(expected.end(), row.entries.begin(), row.entries.end());
    EXPECT_EQ(names, expected) << (row.group != nullptr ? *row.group : "(null)");
  }
}

TEST_F(UnresolvedLinks, AsksTheFindObjectThatADerivedManagerGives) {
  manager->blind = true;
  t_string_list names;
  const std::string friends = "friends";
  manager->list_unresolved_links(names, &friends);
  EXPECT_EQ(names, (t_string_list{"i_node:ally, i_node:ghost"}));
  names.clear();
  const std::string squad = "squad";
  manager->list_unresolved_links(names, &squad);
  EXPECT_EQ(names, (t_string_list{"i_node:hero, i_weapon:main, CRITICAL", "i_node:hero, i_node:ally",
                                  "i_node:hero, i_node:ally, squad", "i_node:hero, i_node:ally, friends, CRITICAL"}));
}

TEST_F(LinkQueries, SameInterfaceComparesTheInterfacePartsOnly) {
  h_object* a = create("i_node:a");
  h_object* b = create("i_node:b");
  auto* other = new h_object(manager.get(), "i_other:a", 0);
  ASSERT_EQ(manager->add_to_group(other, nullptr), core::res_ok);
  struct t_row {
    h_object* first;
    h_object* second;
    bool same;
  } const rows[] = {
      {a, a, true}, {a, b, true}, {a, other, false}, {a, nullptr, false}, {nullptr, a, false}, {nullptr, nullptr, false},
  };
  for (const auto& row : rows)
    EXPECT_EQ(manager->same_interface(row.first, row.second), row.same)
        << (row.first ? row.first->name : "null") << " " << (row.second ? row.second->name : "null");
}

// interface_part replaced: the renaming and the comparison both go through it.
class uniform_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
  std::string& interface_part(std::string& result, const std::string&) override { return result = "i_any"; }
};

TEST(LinkQueriesThroughTheTable, RenameAndSameInterfaceAskTheOverriddenInterfacePart) {
  workspace ws;
  uniform_manager manager("", "none");
  auto* a = new h_object(&manager, "i_a:a", 0);
  auto* b = new h_object(&manager, "i_b:b", 0);
  ASSERT_EQ(manager.add_to_group(a, nullptr), core::res_ok);
  ASSERT_EQ(manager.add_to_group(b, nullptr), core::res_ok);
  a->links.push_back({"i_gun:g", nullptr, 0});
  EXPECT_TRUE(manager.same_interface(a, b));
  manager.rename_links({"n"}, {"i_any"}, a);
  EXPECT_EQ(a->links[0].name, "i_any:n");
}

}  // namespace
