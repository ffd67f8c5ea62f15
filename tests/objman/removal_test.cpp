// A removal from "all" that the factory refuses, errors that pass through a removal, removals and
// filings asked for while one is under way, and the cascade's calls as a derived manager sees
// them: each with the manager's own services and with a derived manager.
#include <stdexcept>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "removal_fixture.h"

namespace {

// A module's own exception type, which must arrive as it was thrown.
struct own_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What a call gave: its result, or the exception that left it.
template <typename call>
std::string outcome_of(call&& operation) {
  try {
    return "result " + std::to_string(operation());
  } catch (const errors::h_except& e) {
    return "engine error " + std::to_string(e.code);
  } catch (const own_error& e) {
    return std::string("own error ") + e.what();
  } catch (const std::exception& e) {
    return std::string("other exception ") + e.what();
  }
}

struct notice_case {
  const char* behaviour;
  std::function<void()> notice;  // what the factory's object_removed does
  const char* outcome;           // of the removal
  bool kept;                     // the object lives on
};

const notice_case notice_cases[] = {
    {"a notice that returns lets the removal complete", [] {}, "result 0", false},
    {"a t_result refuses: its value is the result", [] { throw core::res_stop; }, "result 4", true},
    {"res_failed refuses like any other value", [] { throw core::res_failed; }, "result 1", true},
    {"an engine error passes through at once", [] { throw errors::h_except("refused", 5); }, "engine error 5", true},
    {"a module's own exception passes through as thrown", [] { throw own_error("refused"); }, "own error refused",
     true},
};

class RefusedRemoval : public removal_test {};

// X, in g and h and holding Y in its own group: the own group goes first, then the notice decides.
TEST_P(RefusedRemoval, StaysRefusedWithTheObjectAliveInTheGroupsItHasNotLeft) {
  for (const notice_case& c : notice_cases) {
    SCOPED_TRACE(c.behaviour);
    restart();
    noted_object* x = make("i_x:x", nullptr, {"g", "h"});
    make("i_y:y", x);
    factory.on_removed["i_x"] = c.notice;
    EXPECT_EQ(outcome_of([&] { return manager->remove_from_group(x, nullptr); }), c.outcome);
    EXPECT_EQ(object_alive("i_x:x"), c.kept);
    const std::vector<std::string> x_if_kept = c.kept ? std::vector<std::string>{"i_x:x"} : std::vector<std::string>{};
    EXPECT_EQ(members("all"), x_if_kept);
    EXPECT_EQ(members("g"), x_if_kept);
    EXPECT_EQ(members("h"), x_if_kept);
    EXPECT_EQ(groups(), (std::vector<std::string>{"all", "g", "h"}));  // the own group went before the notice
    using names = std::vector<std::string>;
    EXPECT_EQ(destroyed, (c.kept ? names{"i_y:y"} : names{"i_y:y", "i_x:x"}));
    // A refusal ends the notice at its first call.
    EXPECT_EQ(factory.heard, (c.kept ? names{"i_y", "i_y", "i_x"} : names{"i_y", "i_y", "i_x", "i_x"}));
    if (c.kept) {
      // Still whole: a later removal that the factory lets pass takes it.
      factory.on_removed.clear();
      EXPECT_EQ(manager->remove_from_group(x, nullptr), core::res_ok);
      EXPECT_FALSE(object_alive("i_x:x"));
      EXPECT_TRUE(members("g").empty());
    }
  }
}

// Holder H holds A, R and Z; R's notice refuses. Only the result of the object asked for counts:
// a refusing member stays alive outside the holder's own group, which still goes with H; an error
// from it ends the holder's removal at once, everything not yet destroyed left in place.
TEST_P(RefusedRemoval, MemberThatRefusesInsideAHoldersCascade) {
  struct row {
    const char* behaviour;
    std::function<void()> notice;
    const char* outcome;
    std::vector<std::string> destroyed;
    std::vector<std::string> in_all;
    std::vector<std::string> own_group;  // of H afterwards; empty: gone
  } const rows[] = {
      {"a refusing member stays and the holder goes", [] { throw core::res_stop; }, "result 0",
       {"i_a:a", "i_z:z", "i_h:h"}, {"i_r:r"}, {}},
      {"an error from a member stops the holder's removal", [] { throw errors::h_except("refused", 5); },
       "engine error 5", {"i_a:a"}, {"i_h:h", "i_r:r", "i_z:z"}, {"i_r:r", "i_z:z"}},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.behaviour);
    restart();
    noted_object* holder = make("i_h:h");
    make("i_a:a", holder);
    make("i_r:r", holder, {"g"});
    make("i_z:z", holder);
    factory.on_removed["i_r"] = r.notice;
    EXPECT_EQ(outcome_of([&] { return manager->remove_from_group(holder, nullptr); }), r.outcome);
    EXPECT_EQ(destroyed, r.destroyed);
    EXPECT_EQ(members("all"), r.in_all);
    EXPECT_EQ(members("g"), std::vector<std::string>{"i_r:r"});
    EXPECT_EQ(members("i_h:h"), r.own_group);
    std::vector<std::string> expected_groups{"all", "g"};
    if (!r.own_group.empty()) expected_groups.push_back("i_h:h");
    EXPECT_EQ(groups(), expected_groups);
  }
}

// At shutdown a factory cannot keep its object: every object goes, and the first error comes after.
TEST_P(RefusedRemoval, ShutdownDestroysWhatTheFactoriesRefuse) {
  make("i_e:e");
  make("i_r:r");
  make("i_p:p", nullptr, {"g"});
  factory.on_removed["i_e"] = [] { throw errors::h_except("refused", 5); };
  factory.on_removed["i_r"] = [] { throw core::res_stop; };
  EXPECT_EQ(outcome_of([&] {
              manager->shutdown();
              return core::res_ok;
            }),
            "engine error 5");
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_e:e", "i_p:p", "i_r:r"}));
  EXPECT_TRUE(manager->group_table().empty());
}

INSTANTIATE_TEST_SUITE_P(Managers, RefusedRemoval, testing::Bool(), manager_kind);

class RemovalUnderWay : public removal_test {};

// A member's destructor asks to remove the holder whose cascade is destroying it: refused, and
// each object goes once.
TEST_P(RemovalUnderWay, RemovingTheHolderFromInsideItsCascadeIsRefused) {
  noted_object* holder = make("i_h:h");
  noted_object* member = make("i_m:m", holder);
  core::t_result from_member = core::res_ok;
  core::t_result from_notice = core::res_ok;
  member->on_destroy = [&] { from_member = manager->remove_from_group(holder, nullptr); };
  factory.on_removed["i_h"] = [&] { from_notice = manager->remove_from_group(holder, nullptr); };
  EXPECT_EQ(manager->remove_from_group(holder, nullptr), core::res_ok);
  EXPECT_EQ(from_member, core::res_failed);
  EXPECT_EQ(from_notice, core::res_failed);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_m:m", "i_h:h"}));
  EXPECT_TRUE(members("all").empty());
}

// An object on its way out of "all" cannot be filed again: the group would keep a pointer to
// freed memory.
TEST_P(RemovalUnderWay, FilingTheLeavingObjectAnswers2AndFilesNothing) {
  struct row {
    const char* behaviour;
    const char* asker;  // whose destructor or notice asks: "x" itself, its factory, or member "m"
    bool through_holder;  // add_to_group_of(x, other) instead of add_to_group(x, "later")
  } const rows[] = {
      {"its own destructor", "x", false},
      {"its factory's notice", "factory", false},
      {"a member of its own group, from its destructor", "m", false},
      {"its own destructor, into another object's own group", "x", true},
      {"a member's factory notice, into another object's own group", "factory_m", true},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.behaviour);
    restart();
    noted_object* x = make("i_x:x", nullptr, {"g"});
    noted_object* m = make("i_m:m", x);
    noted_object* other = make("i_o:other");
    const std::string later = "later";
    core::t_result answer = core::res_unhandled;
    const std::function<void()> ask = [&] {
      answer = r.through_holder ? manager->add_to_group_of(x, other) : manager->add_to_group(x, &later);
    };
    const std::string asker = r.asker;
    if (asker == "x") x->on_destroy = ask;
    if (asker == "m") m->on_destroy = ask;
    if (asker == "factory") factory.on_removed["i_x"] = ask;
    if (asker == "factory_m") factory.on_removed["i_m"] = ask;
    EXPECT_EQ(manager->remove_from_group(x, nullptr), core::res_ok);
    EXPECT_EQ(answer, r.through_holder ? core::res_ok : core::res_not_found);
    EXPECT_EQ(destroyed, (std::vector<std::string>{"i_m:m", "i_x:x"}));
    EXPECT_EQ(groups(), (std::vector<std::string>{"all", "g"}));
    EXPECT_TRUE(members("later").empty());
    EXPECT_TRUE(members("i_o:other").empty());
    EXPECT_EQ(members("all"), std::vector<std::string>{"i_o:other"});
    EXPECT_TRUE(members("g").empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, RemovalUnderWay, testing::Bool(), manager_kind);

class CascadeCalls : public removal_test {};

// The cascade reaches broadcast for each own group and remove_from_group for each member through
// the table, in the order of the steps: with the manager's own services it runs from its work list
// instead, and destroys in the same order.
TEST_P(CascadeCalls, OwnGroupsGoThroughBroadcastAndEachMemberThroughRemoval) {
  noted_object* x = make("i_x:x");
  make("i_z:z", x);
  make("i_y:y", x);
  if (counted != nullptr) counted->calls.clear();
  EXPECT_EQ(manager->remove_from_group(x, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_y:y", "i_z:z", "i_x:x"}));
  if (counted != nullptr) {
    EXPECT_EQ(counted->calls, (std::vector<std::string>{"remove_from_group i_x:x (null)", "broadcast 2 i_x:x",
                                                        "remove_from_group i_y:y (null)",
                                                        "remove_from_group i_z:z (null)"}));
    EXPECT_EQ(counted->calls_of("remove_from_group").size(), 3u);
    EXPECT_EQ(counted->calls_of("broadcast").size(), 1u);
  }

  // One level deeper: each member's own cascade runs in its turn.
  noted_object* h = make("i_h:h");
  noted_object* a = make("i_a:a", h);
  make("i_a:w", a);
  make("i_b:b", h);
  if (counted != nullptr) counted->calls.clear();
  EXPECT_EQ(manager->remove_from_group(h, nullptr), core::res_ok);
  EXPECT_EQ(std::vector<std::string>(destroyed.begin() + 3, destroyed.end()),
            (std::vector<std::string>{"i_a:w", "i_a:a", "i_b:b", "i_h:h"}));
  if (counted != nullptr) {
    EXPECT_EQ(counted->calls,
              (std::vector<std::string>{"remove_from_group i_h:h (null)", "broadcast 2 i_h:h",
                                        "remove_from_group i_a:a (null)", "broadcast 2 i_a:a",
                                        "remove_from_group i_a:w (null)", "remove_from_group i_b:b (null)"}));
  }
  EXPECT_EQ(groups(), std::vector<std::string>{"all"});
  EXPECT_TRUE(members("all").empty());
}

// A cycle through own groups and a member that "all" does not hold end the same on both paths; an
// object is refused its own group outright.
TEST_P(CascadeCalls, CyclesAndForeignMembersEndOnBothPaths) {
  noted_object* a = make("i_a:a");
  const std::string own = "i_a:a";
  EXPECT_EQ(manager->add_to_group(a, &own), core::res_not_found);
  noted_object* b = make("i_b:b", a);
  manager->add_to_group_of(a, b);
  t_notes foreign_notes;
  noted_object foreign(manager.get(), "i_f:f", foreign_notes, 0);
  const std::string own_of_b = "i_b:b";
  EXPECT_EQ(manager->add_to_group(&foreign, &own_of_b), core::res_ok);
  EXPECT_EQ(manager->remove_from_group(a, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_b:b", "i_a:a"}));
  EXPECT_TRUE(foreign_notes.destroyed.empty());
  EXPECT_EQ(groups(), std::vector<std::string>{"all"});
  EXPECT_TRUE(members("all").empty());
}

INSTANTIATE_TEST_SUITE_P(Managers, CascadeCalls, testing::Bool(), manager_kind);

}  // namespace
