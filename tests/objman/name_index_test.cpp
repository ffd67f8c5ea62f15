#include <algorithm>
#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "objman/h_obj_man.h"
#include "objman/name_index.h"

namespace {

// Random adds, replacements and removals against a plain map, with few names so that runs of
// colliding slots form, grow and close again.
TEST(NameIndex, AgreesWithAPlainMap) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("i_n:" + std::to_string(i * 7919 % 1000));
  std::vector<h_object*> objects;
  for (int i = 1; i <= 50; ++i) objects.push_back(reinterpret_cast<h_object*>(static_cast<uintptr_t>(i * 16)));

  t_name_index index;
  std::map<std::string, h_object*> model;
  std::mt19937 random(7);
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    if (random() % 3 == 0) {
      index.erase(name);
      model.erase(name);
    } else {
      h_object* object = objects[random() % objects.size()];
      const auto before = model.find(name);
      if (random() % 2 == 0) {
        index.set(name, object);
      } else {
        ASSERT_EQ(index.exchange(name, object), before == model.end() ? nullptr : before->second) << name;
      }
      model[name] = object;
    }
    if (step % 97 == 0) {
      for (const auto& probe : names) {
        const auto hit = model.find(probe);
        ASSERT_EQ(index.find(probe), hit == model.end() ? nullptr : hit->second) << "step " << step << " " << probe;
      }
      ASSERT_EQ(index.size(), model.size());
    }
  }
  index.clear();
  EXPECT_EQ(index.find(names[0]), nullptr);
  EXPECT_EQ(index.size(), 0u);
}

// The entries of an ordered map, indexed by their keys, through random filings and removals; the
// names pass the inline buffer of a key now and then.
TEST(EntryIndex, FindsWhatTheMapHolds) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back((i % 5 == 0 ? "i_long_interface_name:" : "i_n:") + std::to_string(i * 7919 % 1000));
  std::map<t_name_key, h_object*, t_name_order> map;
  t_entry_index index;
  std::mt19937 random(11);
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    const auto entry = map.find(name);
    if (random() % 3 == 0) {
      if (entry != map.end()) {
        index.erase(name);
        map.erase(entry);
      }
    } else {
      auto* object = reinterpret_cast<h_object*>(static_cast<uintptr_t>((step % 50 + 1) * 16));
      const auto filed = map.try_emplace(t_name_key(name), object).first;
      filed->second = object;
      index.set(&*filed);
    }
    if (step % 97 == 0) {
      for (const auto& probe : names) {
        const auto hit = map.find(probe);
        ASSERT_EQ(index.find(probe), hit == map.end() ? nullptr : hit->second) << "step " << step << " " << probe;
      }
      ASSERT_EQ(index.size(), map.size());
    }
  }
  index.clear();
  EXPECT_EQ(index.find(names[0]), nullptr);
}

// Names filed in and dropped from several groups, in random order, against a plain list per name:
// the index keeps each name's groups in the order they took it, past the two it holds in place,
// and finds the name while any group holds it, whichever group's key it reads.
TEST(HoldersIndex, ListsTheGroupsThatHoldEachName) {
  std::vector<std::string> names;
  for (int i = 0; i < 200; ++i) names.push_back("i_h:" + std::to_string(i * 7919 % 1000) + (i % 7 == 0 ? "_past_the_inline_buffer" : ""));
  std::vector<t_group> groups(6);
  std::map<std::string, std::vector<t_group*>> model;
  t_holders_index index;
  std::mt19937 random(5);
  for (int step = 0; step < 30000; ++step) {
    const std::string& name = names[random() % names.size()];
    t_group& group = groups[random() % groups.size()];
    const auto entry = group.members.find(name);
    if (entry == group.members.end()) {
      const auto filed = group.members.try_emplace(t_name_key(name), nullptr).first;
      index.add(filed->first, &group);
      model[name].push_back(&group);
    } else if (random() % 2 == 0) {
      index.remove(entry->first, &group,
                   [&name](t_group* holder) { return &holder->members.find(name)->first; });
      group.members.erase(entry);
      auto& list = model[name];
      list.erase(std::find(list.begin(), list.end(), &group));
      if (list.empty()) model.erase(name);
    }
    if (step % 101 == 0) {
      for (const auto& probe : names) {
        const auto held = index.find(probe);
        const auto hit = model.find(probe);
        ASSERT_EQ(std::vector<t_group*>(held.begin(), held.end()), hit == model.end() ? std::vector<t_group*>{} : hit->second)
            << "step " << step << " " << probe;
      }
    }
  }
  // Taking a name visits its groups in order and leaves it out of the index.
  for (const auto& [name, list] : std::map<std::string, std::vector<t_group*>>(model)) {
    std::vector<t_group*> visited;
    index.take(name, [&visited](t_group* group) { visited.push_back(group); });
    EXPECT_EQ(visited, list) << name;
    EXPECT_TRUE(index.find(name).empty()) << name;
  }
  EXPECT_TRUE(index.empty());
}

// While at most two groups hold a name, the index leads to each one's entry under it, whichever
// of them leaves first and however often a name passes two holders and comes back; past two it
// says it keeps no entries.
TEST(HoldersIndex, LeadsToTheEntriesOfTheFirstTwoGroups) {
  std::vector<std::string> names;
  for (int i = 0; i < 60; ++i) names.push_back("i_h:" + std::to_string(i * 7919 % 1000) + (i % 5 == 0 ? "_past_the_inline_buffer" : ""));
  std::vector<t_group> groups(4);
  t_holders_index index;
  std::mt19937 random(9);
  for (int step = 0; step < 20000; ++step) {
    const std::string& name = names[random() % names.size()];
    t_group& group = groups[random() % groups.size()];
    const auto entry = group.members.find(name);
    if (entry == group.members.end()) {
      const auto filed = group.members.try_emplace(t_name_key(name), reinterpret_cast<h_object*>(static_cast<uintptr_t>(step * 16 + 16))).first;
      index.add(filed->first, &group);
    } else {
      index.remove(entry->first, &group, [&name](t_group* holder) { return &holder->members.find(name)->first; });
      group.members.erase(entry);
    }
    if (step % 53 != 0) continue;
    for (const auto& probe : names) {
      const t_holders_index::t_held held = index.held(probe);
      ASSERT_EQ(held.groups.size(), static_cast<size_t>(std::count_if(groups.begin(), groups.end(), [&probe](const t_group& g) {
                                       return g.members.count(probe) != 0;
                                     })))
          << "step " << step << " " << probe;
      if (held.groups.size() > 2) {
        EXPECT_EQ(held.entries, nullptr) << probe;
        continue;
      }
      ASSERT_NE(held.entries, nullptr) << probe;
      for (size_t i = 0; i < held.groups.size(); ++i) {
        const auto in_group = held.groups[i]->members.find(probe);
        ASSERT_NE(in_group, held.groups[i]->members.end()) << "step " << step << " " << probe;
        EXPECT_EQ(held.entries[i], &*in_group) << "step " << step << " " << probe << " group " << i;
        EXPECT_EQ(held.entries[i]->second, in_group->second) << probe;
      }
    }
  }
}

}  // namespace
