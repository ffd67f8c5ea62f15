#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object/h_object.h"
#include "objman/group_table.h"

namespace {

// What the table should hold: for each group, its members by name.
using t_model = std::map<std::string, std::map<std::string, h_object*>>;

// Every view the table gives agrees with the model: the groups and their members in name order,
// the record of each name exactly while some group holds it, "all" apart, and the holders of a
// name other than "all" in name order.
void expect_agrees(h_group_table& table, const t_model& model, const std::vector<std::string>& names) {
  ASSERT_EQ(table.groups().size(), model.size());
  ASSERT_EQ(table.empty(), model.empty());
  for (const auto& [group_name, members] : model) {
    t_group* const group = table.group_named(group_name);
    ASSERT_NE(group, nullptr) << group_name;
    EXPECT_EQ(group->name, group_name);
    EXPECT_EQ(group->is_all, group_name == "all");
    std::vector<std::string> listed;
    for (const t_name_record* record : group->members()) listed.emplace_back(record->view());
    std::vector<std::string> expected;
    for (const auto& [name, object] : members) expected.push_back(name);
    ASSERT_EQ(listed, expected) << group_name;
  }
  const auto all = model.find("all");
  EXPECT_EQ(table.all() != nullptr, all != model.end());
  for (const std::string& name : names) {
    std::vector<const std::string*> holders;
    if (const t_name_record* const record = table.record(name)) h_group_table::holders_of(*record, holders);
    std::vector<std::string> held;
    for (const std::string* holder : holders) held.push_back(*holder);
    std::vector<std::string> expected;
    bool anywhere = false;
    for (const auto& [group_name, members] : model) {
      const auto member = members.find(name);
      if (member == members.end()) {
        EXPECT_EQ(table.held_in(group_name, name), nullptr) << group_name << " " << name;
        continue;
      }
      anywhere = true;
      EXPECT_EQ(table.held_in(group_name, name), member->second) << group_name << " " << name;
      if (group_name != "all") expected.push_back(group_name);
    }
    EXPECT_EQ(held, expected) << name;
    EXPECT_EQ(table.record(name) != nullptr, anywhere) << name;
    const h_object* in_all = all != model.end() && all->second.count(name) ? all->second.at(name) : nullptr;
    EXPECT_EQ(table.all_in(name), in_all) << name;
  }
}

// Random filings, removals of entries, of a name from every group but "all", of an object from
// every group, and of whole groups, each checked against the model; every change counts.
TEST(GroupTable, EveryOperationKeepsGroupsAndRecordsExact) {
  const std::vector<std::string> group_names = {"all", "g", "h", "i_a:a", "k", "z"};
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back("i_n:" + std::to_string(i * 37 % 19));
  std::vector<std::unique_ptr<h_object>> objects;
  for (const std::string& name : names)
    for (int copy = 0; copy < 2; ++copy) objects.push_back(std::make_unique<h_object>(nullptr, name, 0));

  h_group_table table;
  t_model model;
  std::mt19937 random(11);
  for (int step = 0; step < 3000; ++step) {
    const uint64_t before = table.changes();
    const std::string& group_name = group_names[random() % group_names.size()];
    h_object* const object = objects[random() % objects.size()].get();
    bool changes = true;
    switch (random() % 8) {
      case 0:
      case 1:
      case 2:
        if (t_group* group = table.group_named(group_name)) {
          table.file(*group, object);
        } else {
          table.file_in_new(group_name, object);
        }
        model[group_name][object->name] = object;
        break;
      case 3: {
        t_group* const group = table.group_named(group_name);
        const bool held = model.count(group_name) && model[group_name].count(object->name);
        changes = held;
        if (group != nullptr) {
          EXPECT_EQ(table.unfile_named(*group, object->name), held);
        }
        if (held) model[group_name].erase(object->name);
        break;
      }
      case 4: {
        changes = false;
        for (auto& [name, members] : model)
          if (name != "all" && members.count(object->name)) changes = true;
        table.unfile_from_groups_but_all(object->name);
        for (auto& [name, members] : model)
          if (name != "all") members.erase(object->name);
        break;
      }
      case 5: {
        changes = false;
        for (auto& [name, members] : model) {
          const auto member = members.find(object->name);
          if (member == members.end() || member->second != object) continue;
          members.erase(member);
          changes = true;
        }
        table.withdraw(object);
        break;
      }
      case 6:
        if (t_group* group = table.group_named(group_name)) {
          table.erase_group(*group);
          model.erase(group_name);
        } else {
          changes = false;
        }
        break;
      default: {
        // Only the groups made since the count was taken go, and only when empty.
        const uint64_t since = table.changes() - random() % 40;
        std::set<std::string> made_since;
        for (const auto& [name, group] : table.groups())
          if (group.made_at >= since && group.empty()) made_since.insert(name);
        table.drop_empty_made_since(since);
        for (const std::string& name : made_since) model.erase(name);
        changes = !made_since.empty();
        break;
      }
    }
    if (changes) {
      EXPECT_GT(table.changes(), before) << "step " << step;
    } else {
      EXPECT_EQ(table.changes(), before) << "step " << step;
    }
    if (step % 7 == 0) {
      SCOPED_TRACE("step " + std::to_string(step));
      ASSERT_NO_FATAL_FAILURE(expect_agrees(table, model, names));
    }
  }
  // Empty groups go, "all" with them when it is empty, and every record of their names with them.
  for (auto& [name, members] : model) members.clear();
  for (const std::string& name : names) {
    for (const std::string& group_name : group_names)
      if (t_group* group = table.group_named(group_name)) table.unfile_named(*group, name);
  }
  table.drop_empty_groups();
  model.clear();
  expect_agrees(table, model, names);
  table.file_in_new("g", objects[0].get());
  table.clear();
  expect_agrees(table, model, names);
}

}  // namespace
