// Listing, renaming and checking the links of objects made by a real module.
#include <functional>

#include <gtest/gtest.h>

#include "linked_fixture.h"

namespace {

using LinkQueries = linked_test;

TEST_F(LinkQueries, ListLinksAppendsEveryNameOrOnlyTheCriticalOnesInOrder) {
  // Rows give the object, the link's name and whether it is critical. They are laid down before
  // create because the object has its links as soon as it is made. The empty name is listed like
  // the others, not skipped.
  links({{"i_node:x", "i_a:a", true}, {"i_node:x", "i_b:b", false}, {"i_node:x", "", true}});
  h_object* x = create("i_node:x");
  h_object* bare = create("i_node:bare");
  t_string_list names{"kept"};
  manager->list_links(x, names, false);
  EXPECT_EQ(names, (t_string_list{"kept", "i_a:a", "i_b:b", ""}));
  names = {"kept"};
  manager->list_links(x, names, true);
  EXPECT_EQ(names, (t_string_list{"kept", "i_a:a", ""}));
  // An object without links adds nothing, so the three names of the previous call remain.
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

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// rename_case; without it a failing case would not be printed by its behaviour.
void PrintTo(const rename_case& c, std::ostream* os) { *os << c.behaviour; }

class RenameLinks : public linked_test, public testing::WithParamInterface<rename_case> {};

TEST_P(RenameLinks, RenamesInStepAndStopsAtTheFirstMismatch) {
  links({{"i_node:x", "i_gun:a, weapons", true}, {"i_node:x", "i_cam:b", false}});
  h_object* x = create("i_node:x");
  ASSERT_EQ(x->links.size(), 2u);
  // target is the address of the variable a link fills. Both are kept here to show that renaming
  // changes the name alone, whether or not it throws.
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
  // Compared after a throw as well: links renamed before the mismatch keep their new names, as
  // nothing is rolled back.
  EXPECT_EQ(after, c.after);
  EXPECT_EQ(x->links[0].target, targets[0]);
  EXPECT_EQ(x->links[1].target, targets[1]);
  EXPECT_EQ(x->links[0].flags, link_critical);
  EXPECT_EQ(x->links[1].flags, 0u);
}

// For two links there must be exactly two names and at least two interfaces. The counts are
// checked before any renaming: with only i_gun given, the first link would match, yet it stays as
// it was. After that each link is compared in turn, so i_gun and i_bad turn "i_gun:a, weapons"
// into "i_gun:x" and then throw at i_cam.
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

// hero is filed in squad and ally in friends. Of hero's links, i_weapon:main has no object and
// ally is not in squad, so those two fail; ally without a group and ally in friends resolve.
// ally's only link fails because no ghost is created.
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
    // A null group and "all" both cover every member, and an unknown group appends nothing instead
    // of failing.
    manager->list_unresolved_links(names, row.group);
    t_string_list expected{"kept"};
    expected.insert(expected.end(), row.entries.begin(), row.entries.end());
    EXPECT_EQ(names, expected) << (row.group != nullptr ? *row.group : "(null)");
  }
}

TEST_F(UnresolvedLinks, AsksTheFindObjectThatADerivedManagerGives) {
  // Now the two links of hero that resolved in the test above are listed too, which shows that the
  // walk goes through the overridable find_object.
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

// A replaced find_object that files or removes members while the walk runs: every member present
// when its turn comes is visited once, in name order, and a member taken out in the middle of its
// own links is read no further.
TEST_F(LinkQueries, UnresolvedLinksVisitEveryMemberPresentWhenItsTurnComes) {
  const std::string squad = "squad";
  using t_action = std::function<void(steered_manager&)>;
  // The null group makes this a final removal, so the object is destroyed while the walk is still
  // under way.
  const auto takes_out = [](const char* name) -> t_action {
    return [name](steered_manager& m) {
      h_object* object = nullptr;
      m.find_object(name, &object);
      m.remove_from_group(object, nullptr);
    };
  };
  const auto files = [](const char* descriptor) -> t_action {
    return [descriptor](steered_manager& m) {
      h_msg_create request(descriptor, nullptr, nullptr, true, 0);
      m.dispatch(msg_create, &request);
    };
  };
  struct row {
    const char* behaviour;
    t_action at_b;           // what the lookup of b's first link does
    t_string_list entries;   // of "i_node:NAME, i_gone:NAME", by NAME
  } const rows[] = {
      {"the lookup for b takes an earlier member out", takes_out("i_node:a"), {"a", "b", "b2", "c", "d"}},
      {"the lookup for b takes the next member out", takes_out("i_node:c"), {"a", "b", "b2", "d"}},
      {"the lookup for b takes b itself out", takes_out("i_node:b"), {"a", "b", "c", "d"}},
      {"the lookup for b files a member after the next one", files("i_node:cc, squad"),
       {"a", "b", "b2", "c", "cc", "d"}},
      // The next member was determined before b was handled, as broadcast determines it.
      {"the lookup for b files a member between b and the next one", files("i_node:bb, squad"),
       {"a", "b", "b2", "c", "d"}},
      {"the lookup for b destroys the group", [&squad](steered_manager& m) { m.broadcast(msg_destroy, nullptr, &squad); },
       {"a", "b"}},
  };
  // When b itself is taken out, the entry for i_gone:b is still written but i_gone:b2 is not read.
  // The walk therefore cannot go back to b for that entry's text once the lookup has returned.
  for (const row& r : rows) {
    SCOPED_TRACE(r.behaviour);
    // Earlier rows remove or add members, so each starts with a fresh manager. The new one is
    // built before the assignment destroys the old one.
    manager = std::make_unique<steered_manager>("", "mods");
    links({{"i_node:a", "i_gone:a", false},
           {"i_node:b", "i_gone:b", false},
           {"i_node:b", "i_gone:b2", false},
           {"i_node:bb", "i_gone:bb", false},
           {"i_node:c", "i_gone:c", false},
           {"i_node:cc", "i_gone:cc", false},
           {"i_node:d", "i_gone:d", false}});
    // Created out of name order, so the sorted result cannot come from the order of creation.
    for (const char* name : {"i_node:d, squad", "i_node:b, squad", "i_node:a, squad", "i_node:c, squad"}) create(name);
    bool done = false;
    // done is set before the action runs, because the action may look objects up itself and come
    // back in here. The exact match leaves out i_gone:b2.
    manager->on_find = [&](const std::string& text) {
      if (text != "i_gone:b" || done) return;
      done = true;
      r.at_b(*manager);
    };
    t_string_list names;
    manager->list_unresolved_links(names, &squad);
    // The callback refers to locals of this pass, while the manager outlives them.
    manager->on_find = nullptr;
    t_string_list expected;
    // b2 stands for the second link of i_node:b; the other names serve both halves of their entry.
    for (const auto& name : r.entries) expected.push_back(std::string(name == "b2" ? "i_node:b" : "i_node:" + name) +
                                                          ", i_gone:" + name);
    EXPECT_EQ(names, expected);
  }
}

// msg_link leaves a failed link's variable null even when find_object does not touch it.
TEST_F(LinkQueries, FailedLinkClearsItsVariableWhateverFindObjectLeavesInIt) {
  links({{"i_node:plain", "i_node:target", false}, {"i_node:critical", "i_node:target", true}});
  h_object* target = create("i_node:target");
  for (const char* name : {"i_node:plain", "i_node:critical"}) {
    SCOPED_TRACE(name);
    h_object* linker = create(name);
    ASSERT_EQ(linker->links.size(), 1u);
    // The first msg_link succeeds and fills the variable. The second lookup fails and leaves the
    // old pointer in place, so the null expected below can only come from the handling of
    // msg_link.
    manager->blind = false;
    EXPECT_EQ(linker->dispatch(msg_link, nullptr), core::res_ok);
    ASSERT_EQ(*linker->links[0].target, target);
    manager->blind = true;
    manager->keeps_variable = true;
    const bool critical = linker->links[0].flags == link_critical;
    if (critical) {
      EXPECT_THROW(linker->dispatch(msg_link, nullptr), errors::h_except_sync);
    } else {
      EXPECT_EQ(linker->dispatch(msg_link, nullptr), core::res_failed);
    }
    EXPECT_EQ(*linker->links[0].target, nullptr);
    // A failed link that is not critical still leaves the object linked; a critical one does not.
    EXPECT_EQ(linker->linked, !critical);
  }
}

TEST_F(LinkQueries, SameInterfaceComparesTheInterfacePartsOnly) {
  h_object* a = create("i_node:a");
  h_object* b = create("i_node:b");
  // It shares the part after the colon with a, so only the interface can tell the two apart.
  auto* other = new h_object(manager.get(), "i_other:a", 0);
  ASSERT_EQ(manager->add_to_group(other, nullptr), core::res_ok);
  struct t_row {
    h_object* first;
    h_object* second;
    bool same;
  } const rows[] = {
      {a, a, true}, {a, b, true}, {a, other, false}, {a, nullptr, false}, {nullptr, a, false}, {nullptr, nullptr, false},
  };
  // A null on either side gives false, even when both are null.
  for (const auto& row : rows)
    EXPECT_EQ(manager->same_interface(row.first, row.second), row.same)
        << (row.first ? row.first->name : "null") << " " << (row.second ? row.second->name : "null");
}

// interface_part replaced: the renaming and the comparison both go through it.
class uniform_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
  // Gives the same interface for any name, so i_a:a and i_b:b compare as equal.
  std::string& interface_part(std::string& result, const std::string&) override { return result = "i_any"; }
};

TEST(LinkQueriesThroughTheTable, RenameAndSameInterfaceAskTheOverriddenInterfacePart) {
  workspace ws;
  uniform_manager manager("", "none");
  auto* a = new h_object(&manager, "i_a:a", 0);
  auto* b = new h_object(&manager, "i_b:b", 0);
  ASSERT_EQ(manager.add_to_group(a, nullptr), core::res_ok);
  ASSERT_EQ(manager.add_to_group(b, nullptr), core::res_ok);
  // The link has no variable, which renaming does not need.
  a->links.push_back({"i_gun:g", nullptr, 0});
  EXPECT_TRUE(manager.same_interface(a, b));
  // The given i_any matches although the link's text says i_gun, and the new name is made of i_any
  // and n.
  manager.rename_links({"n"}, {"i_any"}, a);
  EXPECT_EQ(a->links[0].name, "i_any:n");
}

}  // namespace
