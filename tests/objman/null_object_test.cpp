// A null object given to a service that takes an object: answered as an object the service cannot
// use, and nothing is touched.
#include <functional>

#include <gtest/gtest.h>

#include "removal_fixture.h"

namespace {

// The bool parameter picks one of two managers, and manager_kind names each run after it, so every
// row below is checked twice.
class NullObject : public removal_test {};

TEST_P(NullObject, AnsweredAsAnObjectTheServiceCannotUse) {
  noted_object* holder = make("i_h:h");
  noted_object* member = make("i_m:m", holder, {"g"});
  // The link gives the snapshot a name to watch: a rename that took null to mean every object
  // would change it.
  member->links.push_back({"i_h:h", nullptr, link_critical});
  const std::string g = "g", fresh = "fresh", missing = "missing";
  // The list starts with an entry, so "kept;" shows both that nothing was appended and that the
  // list was not cleared.
  const auto listed = [&](bool critical_only) {
    t_string_list names{"kept"};
    manager->list_links(nullptr, names, critical_only);
    std::string joined;
    for (const auto& name : names) joined += name + ";";
    return joined;
  };
  // Only a thrown t_result becomes text. Any other exception leaves the lambda and fails the test.
  const auto renamed = [&](const t_string_list& names, const t_string_list& interfaces) -> std::string {
    try {
      manager->rename_links(names, interfaces, nullptr);
    } catch (core::t_result result) {
      return "threw " + std::to_string(result);
    }
    return "returned";
  };
  const auto answer = [](core::t_result result) { return std::to_string(result); };
  const auto truth = [](bool value) { return std::string(value ? "true" : "false"); };
  // Answers are compared as text, so result codes, truth values and lists share one table. Removal
  // tells the groups apart: 1 for "all" and the existing "g", 2 for a group that does not exist.
  const struct {
    const char* call;
    std::function<std::string()> make_call;
    const char* answer;
  } rows[] = {
      {"add_to_group, all", [&] { return answer(manager->add_to_group(nullptr, nullptr)); }, "2"},
      {"add_to_group, a group", [&] { return answer(manager->add_to_group(nullptr, &g)); }, "2"},
      {"add_to_group, a new group", [&] { return answer(manager->add_to_group(nullptr, &fresh)); }, "2"},
      {"remove_from_group, all", [&] { return answer(manager->remove_from_group(nullptr, nullptr)); }, "1"},
      {"remove_from_group, a group", [&] { return answer(manager->remove_from_group(nullptr, &g)); }, "1"},
      {"remove_from_group, no such group", [&] { return answer(manager->remove_from_group(nullptr, &missing)); }, "2"},
      {"add_to_group_of, null object", [&] { return answer(manager->add_to_group_of(nullptr, holder)); }, "0"},
      {"add_to_group_of, null holder", [&] { return answer(manager->add_to_group_of(member, nullptr)); }, "0"},
      {"object_name", [&] { return std::string(manager->object_name(nullptr) == nullptr ? "null" : "a name"); },
       "null"},
      {"list_links", [&] { return listed(false); }, "kept;"},
      {"list_links, critical only", [&] { return listed(true); }, "kept;"},
      {"rename_links, no names", [&] { return renamed({}, {}); }, "threw 1"},
      {"rename_links, a name", [&] { return renamed({"x"}, {"i_h"}); }, "threw 1"},
      {"same_interface, first null", [&] { return truth(manager->same_interface(nullptr, holder)); }, "false"},
      {"same_interface, second null", [&] { return truth(manager->same_interface(holder, nullptr)); }, "false"},
      {"same_interface, both null", [&] { return truth(manager->same_interface(nullptr, nullptr)); }, "false"},
  };
  // Every group with its members, and what was destroyed.
  const auto state = [&] {
    // One line per group, then the destroyed names, then the member's link. If add_to_group
    // created "fresh" before refusing the object, the extra line would show it.
    std::string text;
    for (const auto& group : groups()) {
      text += group + ":";
      for (const auto& name : members(group)) text += " " + name;
      text += "\n";
    }
    for (const auto& name : destroyed) text += "destroyed " + name + "\n";
    return text + "link " + member->links[0].name;
  };
  // Taken once, before the first row. The rows share one manager, so a call that changes something
  // also fails the rows after it, and the first label reported is the one to look at.
  const std::string before = state();
  for (const auto& row : rows) {
    EXPECT_EQ(row.make_call(), row.answer) << row.call;
    EXPECT_EQ(state(), before) << row.call;
  }
}

INSTANTIATE_TEST_SUITE_P(Managers, NullObject, testing::Bool(), manager_kind);

}  // namespace
