#include <algorithm>
#include <map>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "workspace.h"

namespace {

// A plain object made by the test; its destructor writes its name into a shared list.
class member : public h_object {
public:
  std::vector<std::string>& destroyed;
  member(i_objman* owner_, const std::string& name_, std::vector<std::string>& destroyed_, uint32_t flags_ = 0)
      : h_object(owner_, name_, flags_), destroyed(destroyed_) {}
  ~member() override { destroyed.push_back(name); }
};

class Groups : public testing::Test {
protected:
  workspace ws;
  std::vector<std::string> destroyed;  // outlives the manager, whose shutdown writes into it
  h_obj_man manager{"", "no_modules"};

  // A new object filed in "all" and in the given groups.
  h_object* make(const std::string& name, std::vector<std::string> groups = {}) {
    auto* object = new member(&manager, name, destroyed);
    EXPECT_EQ(manager.add_to_group(object, nullptr), core::res_ok);
    for (const auto& group : groups) EXPECT_EQ(manager.add_to_group(object, &group), core::res_ok);
    return object;
  }
  std::vector<std::string> members(const std::string& group) {
    t_string_list names;
    manager.list_group_objects(names, group);
    return names;
  }
  std::vector<std::string> groups() {
    t_string_list names;
    manager.list_groups(names);
    return names;
  }
};

struct find_case {
  const char* text;
  bool found;
};

void PrintTo(const find_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FindObject : public Groups, public testing::WithParamInterface<find_case> {};

TEST_P(FindObject, SearchesTheListedGroupsInOrder) {
  h_object* object = make("i_a:b", {"g1", ""});
  make("i_a:c", {"g2"});
  h_object* result = object;
  const core::t_result answer = manager.find_object(GetParam().text, &result);
  EXPECT_EQ(answer, GetParam().found ? core::res_ok : core::res_failed);
  EXPECT_EQ(result, GetParam().found ? object : nullptr);
  EXPECT_EQ(manager.find_object(GetParam().text, nullptr), answer);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FindObject,
    testing::Values(find_case{"i_a:b", true}, find_case{"i_a:b,g1", true}, find_case{"i_a:b, g2 , g1", true},
                    find_case{"i_a:b,g2", false}, find_case{"i_a:b,nowhere", false}, find_case{"i_a:b,,g2", true},
                    find_case{"i_a:b,all", true}, find_case{"i_a:b,g2,", false}, find_case{"i_a:x", false},
                    find_case{"i_a: b", false}, find_case{"i_a:b ", false}));

TEST_F(Groups, AddRefusesANameAlreadyInTheGroup) {
  h_object* object = make("i_a:b", {"g"});
  const std::string g = "g";
  EXPECT_EQ(manager.add_to_group(object, &g), core::res_not_found);
  EXPECT_EQ(manager.add_to_group(object, nullptr), core::res_not_found);
  EXPECT_EQ(manager.add_to_group_of(object, object), core::res_ok);  // refused inside, still 0
  const std::string all = "all";
  EXPECT_EQ(manager.add_to_group(object, &all), core::res_not_found);
}

TEST_F(Groups, RemoveAnswersForMissingGroupAndMissingMember) {
  h_object* object = make("i_a:b", {"g"});
  const std::string missing = "missing", empty = "e";
  EXPECT_EQ(manager.remove_from_group(object, &missing), core::res_not_found);
  make("i_a:c", {"e"});
  EXPECT_EQ(manager.remove_from_group(object, &empty), core::res_failed);
  const std::string g = "g";
  EXPECT_EQ(manager.remove_from_group(object, &g), core::res_ok);
  EXPECT_TRUE(members("g").empty());
  EXPECT_EQ(members("all"), (std::vector<std::string>{"i_a:b", "i_a:c"}));
  EXPECT_TRUE(destroyed.empty());
}

TEST_F(Groups, LeavingAllDestroysAndLeavesEveryGroup) {
  h_object* object = make("i_a:b", {"g1", "g2"});
  make("i_a:c", {"g1"});
  EXPECT_EQ(manager.remove_from_group(object, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, std::vector<std::string>{"i_a:b"});
  EXPECT_EQ(members("g1"), std::vector<std::string>{"i_a:c"});
  EXPECT_TRUE(members("g2").empty());
  EXPECT_EQ(groups(), (std::vector<std::string>{"all", "g1", "g2"}));  // emptied groups stay
}

// Names of every length that the entries and the hash treat apart, each in "all" and in two groups,
// in an order that is not the names' own: each group lists them in name order and finds each
// under its name, and an object leaving "all" leaves both groups with it.
TEST_F(Groups, NamesOfAnyLengthAreListedFoundAndLeaveTogether) {
  const std::vector<std::string> names = {"i_a:" + std::string(996, 'x'), "", "i_a:" + std::string(21, 'x'), "a",
                                          "i_a:" + std::string(20, 'x'), "i_a:" + std::string(996, 'x') + "y"};
  std::vector<h_object*> objects;
  for (const auto& name : names) objects.push_back(make(name, {"g", "h"}));
  std::vector<std::string> listed = names;
  std::sort(listed.begin(), listed.end());
  for (const char* group : {"all", "g", "h"}) EXPECT_EQ(members(group), listed) << group;
  for (size_t i = 0; i < names.size(); ++i) {
    if (names[i].find(':') == std::string::npos) continue;  // read as a descriptor, not as a name
    for (const std::string& text : {names[i], names[i] + ", h", names[i] + ",nowhere,g"}) {
      h_object* found = nullptr;
      EXPECT_EQ(manager.find_object(text, &found), core::res_ok) << text.size();
      EXPECT_EQ(found, objects[i]) << text.size();
    }
  }
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(manager.remove_from_group(objects[i], nullptr), core::res_ok) << names[i].size();
    listed.erase(std::find(listed.begin(), listed.end(), names[i]));
    for (const char* group : {"all", "g", "h"}) EXPECT_EQ(members(group), listed) << group;
  }
  EXPECT_EQ(destroyed, names);
}

// Each entry keeps the name it was filed under, whatever the object is called later; an object
// that "all" does not hold is a member of a group like any other, and leaving it destroys nothing.
TEST_F(Groups, EntriesKeepTheirFilingNamesAndForeignMembersStayForeign) {
  const std::string g = "g", h = "h";
  h_object* renamed = make("i_a:old", {"g"});
  renamed->name = "i_a:new";
  EXPECT_EQ(manager.add_to_group(renamed, &h), core::res_ok);
  member foreign(&manager, "i_f:x", destroyed);
  EXPECT_EQ(manager.add_to_group(&foreign, &h), core::res_ok);
  EXPECT_EQ(manager.add_to_group(&foreign, &h), core::res_not_found);
  const struct {
    const char* text;
    h_object* found;
  } lookups[] = {
      {"i_a:old", renamed}, {"i_a:old, g", renamed}, {"i_a:new", nullptr},  {"i_a:new, g", nullptr},
      {"i_a:new, h", renamed}, {"i_a:old, h", nullptr}, {"i_f:x", nullptr}, {"i_f:x, g, h", &foreign},
  };
  for (const auto& lookup : lookups) {
    h_object* found = &manager;
    EXPECT_EQ(manager.find_object(lookup.text, &found), lookup.found != nullptr ? core::res_ok : core::res_failed)
        << lookup.text;
    EXPECT_EQ(found, lookup.found) << lookup.text;
  }
  EXPECT_EQ(members("all"), std::vector<std::string>{"i_a:old"});
  EXPECT_EQ(members("g"), std::vector<std::string>{"i_a:old"});
  EXPECT_EQ(members("h"), (std::vector<std::string>{"i_a:new", "i_f:x"}));
  // Removal looks for the live name: "g" holds the object under its old one only.
  EXPECT_EQ(manager.remove_from_group(renamed, &g), core::res_failed);
  EXPECT_EQ(manager.remove_from_group(renamed, &h), core::res_ok);
  EXPECT_EQ(manager.remove_from_group(&foreign, &h), core::res_ok);
  EXPECT_TRUE(members("h").empty());
  renamed->name = "i_a:old";
  EXPECT_EQ(manager.remove_from_group(renamed, nullptr), core::res_ok);
  EXPECT_TRUE(members("g").empty());
  EXPECT_EQ(destroyed, std::vector<std::string>{"i_a:old"});
}

TEST_F(Groups, DestroyBroadcastEndsAtAMemberThatAllDoesNotHold) {
  std::vector<std::string> outside_log;
  member outside(&manager, "i_o:o", outside_log);  // lives on the stack: never in "all"
  make("i_a:b", {"g"});
  const std::string g = "g";
  EXPECT_EQ(manager.add_to_group(&outside, &g), core::res_ok);
  EXPECT_EQ(manager.broadcast(msg_destroy, nullptr, &g), core::res_ok);
  EXPECT_EQ(destroyed, std::vector<std::string>{"i_a:b"});
  EXPECT_TRUE(outside_log.empty());
  EXPECT_EQ(groups(), std::vector<std::string>{"all"});
  EXPECT_EQ(manager.broadcast(msg_destroy, nullptr, &g), core::res_not_found);
}

core::t_result leave_on_message(h_object* self, void*) {
  self->owner->remove_from_group(self, nullptr);
  return core::res_ok;
}

TEST_F(Groups, BroadcastSurvivesMembersThatLeaveWhileHandlingIt) {
  constexpr int32_t msg_leave = 40;
  for (const char* name : {"i_a:1", "i_a:2", "i_a:3"}) {
    const t_handler_row row{msg_leave, leave_on_message, false};
    make(name)->register_handlers(&row, 1);
  }
  EXPECT_EQ(manager.broadcast(msg_leave, nullptr, nullptr), core::res_ok);
  EXPECT_EQ(destroyed, (std::vector<std::string>{"i_a:1", "i_a:2", "i_a:3"}));
  const std::string none = "none";
  EXPECT_EQ(manager.broadcast(msg_leave, nullptr, &none), core::res_not_found);
}

// Destroys the member named after this one, which leaves every group it is in at once.
core::t_result destroy_the_next(h_object* self, void* arg) {
  static_cast<std::vector<std::string>*>(arg)->push_back(self->name);
  const std::string next = "i_a:" + std::to_string(std::stoi(self->name.substr(4)) + 1);
  h_object* found = nullptr;
  if (self->owner->find_object(next, &found) == core::res_ok) self->owner->remove_from_group(found, nullptr);
  return core::res_ok;
}

TEST_F(Groups, BroadcastToAGroupSkipsTheMembersDestroyedWhileItRuns) {
  constexpr int32_t msg_thin_out = 41;
  const t_handler_row row{msg_thin_out, destroy_the_next, false};
  for (const char* name : {"i_a:1", "i_a:2", "i_a:3", "i_a:4"}) make(name, {"g", "h"})->register_handlers(&row, 1);
  std::vector<std::string> handled;
  const std::string g = "g";
  EXPECT_EQ(manager.broadcast(msg_thin_out, &handled, &g), core::res_ok);
  EXPECT_EQ(handled, (std::vector<std::string>{"i_a:1", "i_a:3"}));
  EXPECT_EQ(members("g"), (std::vector<std::string>{"i_a:1", "i_a:3"}));
  EXPECT_EQ(members("h"), (std::vector<std::string>{"i_a:1", "i_a:3"}));
}

TEST_F(Groups, DropEmptyGroupsKeepsThoseWithMembers) {
  EXPECT_TRUE(manager.groups_empty());
  manager.text_map["k"] = "v";
  h_object* object = make("i_a:b", {"g", "h"});
  const std::string g = "g";
  manager.remove_from_group(object, &g);
  EXPECT_FALSE(manager.drop_empty_groups());
  EXPECT_EQ(groups(), (std::vector<std::string>{"all", "h"}));
  EXPECT_EQ(manager.text_map.size(), 1u);
  manager.remove_from_group(object, nullptr);
  EXPECT_TRUE(manager.drop_empty_groups());
  EXPECT_TRUE(groups().empty());
  EXPECT_TRUE(manager.text_map.empty());
}

TEST_F(Groups, ListsAppendInAscendingOrder) {
  make("i_b:2", {"zeta", "alpha"});
  make("i_a:1", {"zeta"});
  t_string_list names{"kept"};
  manager.list_groups(names);
  EXPECT_EQ(names, (t_string_list{"kept", "all", "alpha", "zeta"}));
  names = {"kept"};
  manager.list_group_objects(names, "zeta");
  EXPECT_EQ(names, (t_string_list{"kept", "i_a:1", "i_b:2"}));
  manager.list_group_objects(names, "no such group");
  EXPECT_EQ(names.size(), 3u);
}

// A manager whose find_object never finds anything: the duplicate test of add_to_group asks it.
class blind_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
  core::t_result find_object(const std::string&, h_object** result) override {
    if (result != nullptr) *result = nullptr;
    return core::res_failed;
  }
};

// A manager that overrides nothing it uses: its lookups take the general path, through the
// service table, and must give the model's answers as the plain manager does.
class derived_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
};

// The group table as the rules of its operations describe it, kept apart from the manager's code:
// the answers that a plain and a derived manager give must be its answers, so that a fault that
// both share shows. The group "all" owns its members. (No object here has flags 1.)
class group_model {
public:
  group_model() = default;
  group_model(const group_model&) = delete;
  group_model& operator=(const group_model&) = delete;
  ~group_model() {
    for (const auto& [name, object] : groups_["all"]) delete object;
  }

  core::t_result add_to_group(h_object* object, const std::string* group) {
    const std::string g = group != nullptr ? *group : "all";
    // The engine refuses an object its own group, which its removal would reach while under way.
    if (g == object->name) return core::res_not_found;
    if (find_object(object->name + ", " + g, nullptr) == core::res_ok) return core::res_not_found;
    groups_[g][object->name] = object;
    return core::res_ok;
  }
  core::t_result find_object(const std::string& text, h_object** result) const {
    std::string list = params(text);
    if (list.empty()) list = "all";
    const std::string key = object_name(text);
    for (std::string field; next_field(list, field);) {
      if (result != nullptr) *result = nullptr;
      const auto group = groups_.find(field);
      if (group == groups_.end()) continue;
      const auto member = group->second.find(key);
      if (member == group->second.end()) continue;
      if (result != nullptr) *result = member->second;
      return core::res_ok;
    }
    return core::res_failed;
  }
  core::t_result remove_from_group(h_object* object, const std::string* group) {
    const std::string g = group != nullptr ? *group : "all";
    const auto found = groups_.find(g);
    if (found == groups_.end()) return core::res_not_found;
    const std::string key = object->name;
    const auto member = found->second.find(key);
    if (member == found->second.end()) return core::res_failed;
    h_object* const x = member->second;
    if (g == "all") {
      const std::string own = x->name;
      if (groups_.count(own) != 0) {
        while (!groups_[own].empty()) remove_from_group(groups_[own].begin()->second, nullptr);
        groups_.erase(own);
      }
      for (auto& [name, members] : groups_)
        if (name != "all") members.erase(own);
      delete x;
    }
    groups_[g].erase(key);
    return core::res_ok;
  }

private:
  static std::string params(const std::string& text) {
    const size_t comma = text.find(',');
    return comma == std::string::npos ? "" : text.substr(comma + 1);
  }
  static std::string object_name(const std::string& text) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return ":";
    const size_t comma = text.find(',', colon);
    return text.substr(0, colon) + ":" + text.substr(colon + 1, comma == std::string::npos ? std::string::npos : comma - colon - 1);
  }
  static bool next_field(std::string& text, std::string& field) {
    const size_t comma = text.find(',');
    field = text.substr(0, comma);
    text.erase(0, comma == std::string::npos ? text.size() : comma + 1);
    const size_t first = field.find_first_not_of(" \t");
    field = first == std::string::npos ? "" : field.substr(first, field.find_last_not_of(" \t") - first + 1);
    return !text.empty() || !field.empty();
  }

  std::map<std::string, std::map<std::string, h_object*>> groups_;
};

TEST(GroupsThroughTheTable, LookupsAgreeWithThoseThroughTheServiceTable) {
  workspace ws;
  std::vector<std::string> destroyed;
  // Names with and without the "interface:name" form, groups with blanks, commas and "all".
  const std::vector<std::string> names = {"i_a:b", "i_a:c", "nocolon", "i,a:b", "i_a:b,c", ":", "i_a: b"};
  const std::vector<std::string> group_names = {"g", "", " g", "g ", "\tg", "g \t", "g,h", ",g", "all", " all", "i_a:c", "h"};
  // Every answer of a sequence of adds (each twice) and lookups, with the names of what was found.
  h_obj_man owner("", "none");  // of the model's objects
  const auto answers = [&](auto& manager) {
    std::vector<std::string> seen;
    for (const auto& name : names) {
      auto object = std::make_unique<member>(&owner, name, destroyed);
      const core::t_result filed = manager.add_to_group(object.get(), nullptr);
      seen.push_back(std::to_string(filed));
      if (filed != core::res_ok) continue;  // a name that the test reads as one already in "all"
      for (int round = 0; round < 2; ++round)
        for (const auto& group : group_names) seen.push_back(std::to_string(manager.add_to_group(object.get(), &group)));
      object.release();  // "all" owns it now
    }
    for (const auto& name : names)
      for (const auto& group : group_names)
        for (const std::string& text : {name, name + "," + group, name + ", " + group + ",h", name + "," + group + ","}) {
          h_object* found = &owner;
          const core::t_result result = manager.find_object(text, &found);
          seen.push_back(text + " " + std::to_string(result) + " " +
                         (found == nullptr ? "null" : found == &owner ? "untouched" : found->name));
        }
    return seen;
  };
  group_model model;
  const std::vector<std::string> expected = answers(model);
  h_obj_man plain("", "none");
  derived_manager derived("", "none");
  EXPECT_EQ(answers(plain), expected);
  EXPECT_EQ(answers(derived), expected);
}

TEST(GroupsThroughTheTable, AddToGroupAsksTheOverriddenFindObject) {
  workspace ws;
  std::vector<std::string> destroyed;
  blind_manager manager("", "none");
  auto* object = new member(&manager, "i_a:b", destroyed);
  const std::string g = "g";
  EXPECT_EQ(manager.add_to_group(object, nullptr), core::res_ok);
  EXPECT_EQ(manager.add_to_group(object, &g), core::res_ok);
  EXPECT_EQ(manager.add_to_group(object, &g), core::res_ok);  // the duplicate went unseen
}

// Random filings into up to four groups, removals from them in any order, removals from "all" and
// renamed objects (whose entries keep the names they were filed under): every lookup of the plain
// manager, which finds a name's groups through its index of holders, and of a derived manager,
// which searches each listed group, is the model's.
TEST(GroupsThroughTheTable, LookupsInNamedGroupsAgreeThroughFilingsRemovalsAndRenames) {
  workspace ws;
  std::vector<std::string> destroyed;
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("i_a:" + std::to_string(i) + (i % 4 == 0 ? "_past_the_inline_buffer" : ""));
  std::vector<std::string> probes = names;
  for (const auto& name : names) probes.push_back("i_a:moved_" + name);
  const std::vector<std::string> group_names = {"g0", "g1", "g2", "g3"};
  h_obj_man owner("", "none");  // of the model's objects
  const auto answers = [&](auto& manager) {
    std::vector<std::string> seen;
    std::vector<std::pair<h_object*, std::string>> renamed;
    std::mt19937 random(3);
    const auto in_all = [&manager](const std::string& name) {
      h_object* found = nullptr;
      manager.find_object(name, &found);
      return found;
    };
    for (int step = 0; step < 3000; ++step) {
      const size_t which = random() % names.size();
      const std::string& name = names[which];
      const std::string& group = group_names[random() % group_names.size()];
      h_object* object = in_all(name);
      const unsigned action = random() % 20;
      if (object == nullptr) {
        auto made = std::make_unique<member>(&owner, name, destroyed);
        seen.push_back(std::to_string(manager.add_to_group(made.get(), nullptr)));
        made.release();  // "all" owns it now
      } else if (action < 9) {
        seen.push_back(std::to_string(manager.add_to_group(object, &group)));
      } else if (action < 15) {
        seen.push_back(std::to_string(manager.remove_from_group(object, &group)));
      } else if (action < 19) {
        seen.push_back(std::to_string(manager.remove_from_group(object, nullptr)));
      } else if (which < 4 && object->name == name) {
        // A name that "all" never holds, so that the object is not destroyed while its entries
        // stand under two names; it takes its own name back before the manager goes. Only a few
        // names move, so that the others keep being destroyed and made again.
        renamed.emplace_back(object, name);
        object->name = "i_a:moved_" + name;
      }
      if (step % 7 != 0) continue;
      for (const auto& probe : probes)
        for (const std::string& text : {probe + ", " + group, probe + ",g3,g1", probe + ", g2 ,all", probe + ",g0,g1,g2,g3"}) {
          h_object* found = &owner;
          const core::t_result result = manager.find_object(text, &found);
          seen.push_back(text + " " + std::to_string(result) + " " +
                         (found == nullptr ? "null" : found == &owner ? "untouched" : found->name));
        }
    }
    for (const auto& [object, name] : renamed) object->name = name;
    return seen;
  };
  std::vector<std::string> expected;
  {
    group_model model;
    expected = answers(model);
  }
  h_obj_man plain("", "none");
  derived_manager derived("", "none");
  for (h_obj_man* manager : {&plain, static_cast<h_obj_man*>(&derived)}) {
    const std::vector<std::string> given = answers(*manager);
    ASSERT_EQ(given.size(), expected.size());
    for (size_t i = 0; i < given.size(); ++i)
      ASSERT_EQ(given[i], expected[i]) << (manager == &plain ? "plain" : "derived") << ", answer " << i;
  }
}

}  // namespace
