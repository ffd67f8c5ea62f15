/*
 * Drives the object manager's creation message end to end: a descriptor
 * "interface:name,group,group" goes in through dispatch, a module's factory makes the object or
 * declines, and the object comes back in the request after it has been filed in its groups. The
 * first tests run against fixture modules in a workspace folder, whose log shows which factories
 * were asked and in which order. The later ones build their own managers, one with a factory
 * linked into the test that changes the groups in the middle of a creation, one to compare two
 * manager classes.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/open_table.h"
#include "object/i_factory.h"
#include "workspace.h"

namespace {

// The real manager, recording every add_to_group it asks itself through the service table.
class recording_manager : public h_obj_man {
public:
  std::vector<std::pair<std::string, core::t_result>> added;  // group, result
  using h_obj_man::h_obj_man;
  // The call is forwarded first, so that the record also holds the answer. A null group is written
  // as "(null)" to keep it apart from the empty group name, which is a real group here:
  // "i_alpha:c,a,,b" records "".
  core::t_result add_to_group(h_object* object, const std::string* group) override {
    const core::t_result result = h_obj_man::add_to_group(object, group);
    added.emplace_back(group != nullptr ? *group : "(null)", result);
    return result;
  }
};

class Creation : public testing::Test {
protected:
  // Declared before the manager, so it is destroyed after it: the folder and its log are still
  // there while the manager shuts down.
  workspace ws;
  std::unique_ptr<recording_manager> manager;

  void SetUp() override {
    ws.place_fixture("fixture_alpha", "mods/alpha.dll");
    ws.place_fixture("fixture_beta", "mods/beta.dll");
    manager = std::make_unique<recording_manager>("", "mods");
  }
  // Checks the result but does not stop on a mismatch, and hands back whatever the request holds.
  // For the failing descriptors below that must be null, which the callers check themselves.
  h_object* create(const std::string& descriptor, core::t_result expected = core::res_ok,
                   h_object* sender = nullptr) {
    h_msg_create request(descriptor, sender, nullptr, true, 0);
    EXPECT_EQ(manager->dispatch(msg_create, &request), expected) << descriptor;
    return request.object;
  }
  std::vector<std::string> members(const std::string& group) {
    t_string_list names;
    manager->list_group_objects(names, group);
    return names;
  }
};

TEST_F(Creation, SecondRequestReturnsTheExistingObjectWithoutAFactory) {
  h_object* first = create("i_alpha:one");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->name, "i_alpha:one");
  EXPECT_EQ(first->owner, manager.get());
  // The name is already filed, so the group list of this second descriptor has no effect: the log
  // keeps its single line and "extra" stays without members.
  EXPECT_EQ(create("i_alpha:one,extra"), first);
  EXPECT_EQ(ws.log_of("create"), std::vector<std::string>{"create alpha i_alpha:one"});
  EXPECT_TRUE(members("extra").empty());
}

struct groups_case {
  const char* descriptor;
  std::vector<std::pair<std::string, core::t_result>> added;
};

void PrintTo(const groups_case& c, std::ostream* os) { *os << c.descriptor; }

class CreationGroups : public Creation, public testing::WithParamInterface<groups_case> {};

TEST_P(CreationGroups, JoinsTheListedGroupsInOrderThenAll) {
  ASSERT_NE(create(GetParam().descriptor), nullptr);
  // Compares the whole sequence, so an additional, missing or reordered call fails as well. Each
  // case has a fixture of its own, and the record starts empty.
  EXPECT_EQ(manager->added, GetParam().added);
}

// Blanks around a group name are dropped: ",scene , hud" gives "scene" and "hud". Nothing between
// two commas names the group "". A listed "all" is joined first, so the closing join of "all"
// answers res_not_found, yet the creation as a whole still succeeds.
INSTANTIATE_TEST_SUITE_P(
    Lists, CreationGroups,
    testing::Values(groups_case{"i_alpha:a", {{"all", core::res_ok}}},
                    groups_case{"i_alpha:b,scene , hud",
                                {{"scene", core::res_ok}, {"hud", core::res_ok}, {"all", core::res_ok}}},
                    groups_case{"i_alpha:c,a,,b",
                                {{"a", core::res_ok}, {"", core::res_ok}, {"b", core::res_ok}, {"all", core::res_ok}}},
                    groups_case{"i_alpha:d,all", {{"all", core::res_ok}, {"all", core::res_not_found}}}));

TEST_F(Creation, FirstModuleInNameOrderWins) {
  h_object* shared = create("i_shared:s");
  ASSERT_NE(shared, nullptr);
  // A single line proves that beta was not asked once alpha had delivered. Below only the last
  // line counts, because a module that declines is logged too.
  EXPECT_EQ(ws.log_of("create"), std::vector<std::string>{"create alpha i_shared:s"});
  EXPECT_NE(create("i_beta:b"), nullptr);
  EXPECT_EQ(ws.log_of("create").back(), "create beta i_beta:b");
}

TEST_F(Creation, FailuresLeaveTheRecordEmpty) {
  EXPECT_EQ(create("i_nobody:x", core::res_not_found), nullptr);
  EXPECT_EQ(ws.log_of("create"), (std::vector<std::string>{"create alpha i_nobody:x", "create beta i_nobody:x"}));
  // Refused by its flags: destroyed at once, in no group.
  EXPECT_EQ(create("i_refused:r", core::res_not_found), nullptr);
  EXPECT_EQ(ws.log_of("destroy"), std::vector<std::string>{"destroy alpha i_refused:r"});
  EXPECT_TRUE(members("all").empty());
  // A result thrown by a factory is the message's result.
  EXPECT_EQ(create("i_throws_result:t", core::res_failed), nullptr);
  // A descriptor without ":" asks for an empty interface and name.
  EXPECT_EQ(create("plain", core::res_not_found), nullptr);
  // The log writes interface, ":" and name, so two empty parts leave the bare colon. Beta comes
  // last because alpha was asked before it and declined.
  EXPECT_EQ(ws.log_of("create").back(), "create beta :");
}

// Unlike a thrown result, which dispatch turns into its return value, an h_except must reach the
// caller with its code unchanged. The request is built by hand because the helper expects dispatch
// to return.
TEST_F(Creation, ErrorThrownByAFactoryPassesThrough) {
  h_msg_create request("i_throws_except:e", nullptr, nullptr, true, 0);
  try {
    manager->dispatch(msg_create, &request);
    FAIL() << "nothing thrown";
  } catch (const errors::h_except& e) {
    EXPECT_EQ(e.code, err_level_load);
  }
}

TEST_F(Creation, JoinsTheSendersOwnGroupUnlessTheSenderIsTheManager) {
  h_object* holder = create("i_alpha:holder");
  h_object* child = create("i_alpha:child", core::res_ok, holder);
  EXPECT_EQ(members("i_alpha:holder"), std::vector<std::string>{"i_alpha:child"});
  create("i_alpha:other", core::res_ok, manager.get());
  // An object's own group carries the object's name, so this is the group that would have filled
  // had the manager counted as a sender.
  EXPECT_TRUE(members("i_objman:obj_man").empty());
  // Found again on behalf of the holder: joins its group although nothing was created.
  h_msg_create again("i_alpha:other", holder, nullptr, true, 0);
  manager->dispatch(msg_create, &again);
  EXPECT_EQ(members("i_alpha:holder"), (std::vector<std::string>{"i_alpha:child", "i_alpha:other"}));
  EXPECT_NE(child, nullptr);
}

// A factory linked into the test: each object it makes first takes another one out of a group,
// which frees that name's record between the manager's lookup of the new name and its filing.
class removing_factory final : public i_factory {
public:
  i_objman* manager = nullptr;
  // Removed by the next creation and then set to null, so the removal happens once and the test
  // can tell that it did.
  h_object* victim = nullptr;
  std::string victim_group;  // empty: "all"

  // The removal must come before the return: at that point the manager has found no object of the
  // new name and has not yet filed the one it is about to receive. Null declines the request.
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_v") return nullptr;
    if (victim != nullptr) {
      EXPECT_EQ(manager->remove_from_group(victim, victim_group.empty() ? nullptr : &victim_group), core::res_ok);
      victim = nullptr;
    }
    return new h_object(request->owner, interface_name + ":" + request->name, 0);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_v" ? 1 : 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

// A name of the form i_v:<stem>N whose hash has the same low 16 bits as that of name: both start
// their search at the same slot of any index up to 65536 slots.
std::string name_beside(const std::string& name, const std::string& stem) {
  const uint64_t home = name_hash(name) & 0xffff;
  // Ends at the first match, after some 65536 tries on average if the hash spreads evenly. The
  // name itself is skipped, since it would match trivially.
  for (unsigned i = 0;; ++i) {
    std::string candidate = "i_v:" + stem + std::to_string(i);
    if (candidate != name && (name_hash(candidate) & 0xffff) == home) return candidate;
  }
}

TEST(CreationRecordFreed, NewObjectStaysFindableWhenTheFactoryRemovesAnother) {
  struct row {
    const char* what;
    bool same_name;  // the record freed is the new name's own (held by a stray entry of "stray")
  };
  for (const row r : {row{"a name that shares the new name's slot leaves all", false},
                      row{"the new name's own record goes with a stray entry", true}}) {
    workspace ws;
    // Declared before the manager, which keeps a pointer to it, so the factory outlives the
    // manager.
    removing_factory factory;
    h_obj_man::t_hosted hosted;
    hosted.linked.emplace_back("remover", &factory);
    h_obj_man manager("", hosted);
    // The manager needs the factory to be built and the factory needs the manager to remove, so
    // the circle is closed here, before a victim is set.
    factory.manager = &manager;
    const std::string name = "i_v:new";
    // Lives on the stack, so it may enter only a named group: removal from "all" destroys the
    // object.
    h_object stray(&manager, name, 0);
    if (r.same_name) {
      const std::string group = "stray";
      ASSERT_EQ(manager.add_to_group(&stray, &group), core::res_ok);
      factory.victim = &stray;
      factory.victim_group = group;
    } else {
      // No victim is set yet, so this creation removes nothing. Its object, named "i_v:old" and a
      // number, becomes the victim of the next one.
      h_msg_create first(name_beside(name, "old"), nullptr, nullptr, false, 0);
      ASSERT_EQ(manager.dispatch(msg_create, &first), core::res_ok);
      factory.victim = first.object;
    }
    h_msg_create request(name + ", g", nullptr, nullptr, false, 0);
    ASSERT_EQ(manager.dispatch(msg_create, &request), core::res_ok) << r.what;
    ASSERT_NE(request.object, nullptr) << r.what;
    EXPECT_EQ(factory.victim, nullptr) << r.what << ": the factory removed nothing";
    // The new object was asked to join "g" and "all" but not "stray", so the third text shows that
    // naming such a group does not hide it.
    for (const char* text : {"i_v:new", "i_v:new, g", "i_v:new, stray, g"}) {
      h_object* found = nullptr;
      EXPECT_EQ(manager.find_object(text, &found), core::res_ok) << r.what << ": " << text;
      EXPECT_EQ(found, request.object) << r.what << ": " << text;
    }
    h_msg_create again(name, nullptr, nullptr, false, 0);
    ASSERT_EQ(manager.dispatch(msg_create, &again), core::res_ok);
    EXPECT_EQ(again.object, request.object) << r.what << ": made a second time";
  }
}

// A manager that overrides nothing: its creations take the general path, through the service
// table, and must file every object exactly as the plain manager's do.
class derived_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
};

// The rows run in order on one manager and build on each other: the second "i_alpha:a" and the
// last row find objects made earlier, so neither "extra" nor a second member of "hud" appears.
TEST(CreationThroughTheTable, FilesAsTheGeneralPathDoes) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  struct row {
    const char* descriptor;
    core::t_result result;
    const char* object;  // the name of the object answered, or "null"
  };
  // A comma with nothing after it adds no group when it directly follows the name: "i_alpha:e," is
  // only in "all". With a blank behind it, as in "i_alpha:f, ", or at the end of a list, as in
  // ",\tx\t,", it adds the group "". Blanks within the object's name stay, so " y " is filed with
  // them.
  const row rows[] = {
      {"i_alpha:a", core::res_ok, "i_alpha:a"},
      {"i_alpha:b,scene , hud", core::res_ok, "i_alpha:b"},
      {"i_alpha:c,a,,b", core::res_ok, "i_alpha:c"},
      {"i_alpha:d,all", core::res_ok, "i_alpha:d"},
      {"i_alpha:e,", core::res_ok, "i_alpha:e"},
      {"i_alpha:f, ", core::res_ok, "i_alpha:f"},
      {"i_alpha:g,\tx\t,", core::res_ok, "i_alpha:g"},
      {"i_alpha:a,extra", core::res_ok, "i_alpha:a"},  // found: it joins no group
      {"i_alpha: y ,g", core::res_ok, "i_alpha: y "},
      {"a,b:c", core::res_not_found, "null"},  // the interface part is "a,b"
      {"i_alpha:h,all, scene,all", core::res_ok, "i_alpha:h"},
      {"i_alpha:an_object_name_past_24_bytes,scene,a_group_name_past_the_small_buffer", core::res_ok,
       "i_alpha:an_object_name_past_24_bytes"},
      {"i_alpha:i,i_alpha:a", core::res_ok, "i_alpha:i"},
      {"plain", core::res_not_found, "null"},
      {"i_alpha:an_object_name_past_24_bytes, hud", core::res_ok, "i_alpha:an_object_name_past_24_bytes"},
  };
  // Every group in byte order, each with its members.
  const std::vector<std::string> groups = {
      "[]", "i_alpha:c", "i_alpha:f", "i_alpha:g",
      "[a]", "i_alpha:c",
      "[a_group_name_past_the_small_buffer]", "i_alpha:an_object_name_past_24_bytes",
      "[all]", "i_alpha: y ", "i_alpha:a", "i_alpha:an_object_name_past_24_bytes", "i_alpha:b", "i_alpha:c",
      "i_alpha:d", "i_alpha:e", "i_alpha:f", "i_alpha:g", "i_alpha:h", "i_alpha:i",
      "[b]", "i_alpha:c",
      "[g]", "i_alpha: y ",
      "[hud]", "i_alpha:b",
      "[i_alpha:a]", "i_alpha:i",
      "[scene]", "i_alpha:an_object_name_past_24_bytes", "i_alpha:b", "i_alpha:h",
      "[x]", "i_alpha:g"};
  h_obj_man plain("", "mods");
  derived_manager derived("", "mods");
  // The cast gives both list entries one type, without which the loop's list could not be deduced.
  for (h_obj_man* manager : {&plain, static_cast<h_obj_man*>(&derived)}) {
    const char* const which = manager == &plain ? "plain" : "derived";
    for (const row& r : rows) {
      h_msg_create request(r.descriptor, nullptr, nullptr, true, 0);
      EXPECT_EQ(manager->dispatch(msg_create, &request), r.result) << which << ": " << r.descriptor;
      EXPECT_EQ(request.object == nullptr ? "null" : request.object->name, r.object) << which << ": " << r.descriptor;
    }
    t_string_list listed;
    t_string_list names;
    manager->list_groups(names);
    for (const auto& group : names) {
      // Members are appended behind their group's heading, giving one flat list to compare. The
      // brackets keep a heading apart from a member, as a group can bear an object's name:
      // "[i_alpha:a]" holds "i_alpha:i".
      listed.push_back("[" + group + "]");
      manager->list_group_objects(listed, group);
    }
    EXPECT_EQ(listed, groups) << which;
  }
}

}  // namespace
