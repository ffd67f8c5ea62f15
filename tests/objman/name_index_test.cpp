#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "objman/h_obj_man.h"
#include "objman/name_index.h"
#include "objman/name_record.h"
#include "objman/record_index.h"

#include "awkward_names.h"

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

// Records made, given holders in random groups (past the two kept in place, past the list into a
// table, and back), and freed once unused, against a plain map from each name to its holders:
// every record is found by its text while a group holds it and is gone once none does, and says
// which object each group holds under it.
TEST(RecordIndex, KeepsEachNameWhileAGroupHoldsIt) {
  const std::vector<std::string> names = awkward_names(120);
  std::vector<t_group> groups(24);
  h_object* const all_object = reinterpret_cast<h_object*>(uintptr_t{16});
  struct t_model {
    bool in_all = false;
    std::vector<std::pair<t_group*, h_object*>> holders;
  };
  std::map<std::string, t_model> model;
  h_record_index index;
  std::mt19937 random(11);
  for (int step = 0; step < 80000; ++step) {
    const std::string& name = names[random() % names.size()];
    const size_t which = random() % (groups.size() + 1);  // groups.size(): "all"
    t_model& expected = model[name];
    t_name_record* const record = index.obtain(name);
    ASSERT_EQ(record->view(), name);
    if (which == groups.size()) {
      expected.in_all = !expected.in_all;
      record->set_in_all(expected.in_all ? all_object : nullptr);
    } else {
      t_group* const group = &groups[which];
      const auto held = std::find_if(expected.holders.begin(), expected.holders.end(),
                                     [group](const auto& holder) { return holder.first == group; });
      if (held == expected.holders.end()) {
        auto* const object = reinterpret_cast<h_object*>(static_cast<uintptr_t>(step * 16 + 32));
        record->add_holder(group, object);
        expected.holders.emplace_back(group, object);
      } else if (random() % 4 == 0) {
        // A replaced object, as filing an object again under the same name does.
        auto* const object = reinterpret_cast<h_object*>(static_cast<uintptr_t>(step * 16 + 32));
        record->holder_of(group)->object = object;
        held->second = object;
      } else {
        record->remove_holder(group);
        expected.holders.erase(held);
      }
    }
    index.release_if_unused(record);
    if (!expected.in_all && expected.holders.empty()) model.erase(name);
    if (step % 97 != 0) continue;
    ASSERT_EQ(index.size(), model.size()) << "step " << step;
    for (const auto& probe : names) {
      const t_name_record* const found = index.find(probe);
      const auto hit = model.find(probe);
      ASSERT_EQ(found != nullptr, hit != model.end()) << "step " << step << " " << probe.size();
      if (found == nullptr) continue;
      ASSERT_EQ(found->view(), probe);
      EXPECT_EQ(found->in_all(), hit->second.in_all ? all_object : nullptr);
      std::vector<std::pair<t_group*, h_object*>> holders;
      found->each_holder([&holders](const t_name_record::t_holder& holder) { holders.emplace_back(holder.group, holder.object); });
      std::vector<std::pair<t_group*, h_object*>> expected_holders = hit->second.holders;
      std::sort(holders.begin(), holders.end());
      std::sort(expected_holders.begin(), expected_holders.end());
      ASSERT_EQ(holders, expected_holders) << "step " << step;
      ASSERT_EQ(found->holder_count(), expected_holders.size());
      for (const t_group& group : groups) {
        const auto held = std::find_if(hit->second.holders.begin(), hit->second.holders.end(),
                                       [&group](const auto& holder) { return holder.first == &group; });
        EXPECT_EQ(found->held_by(&group), held == hit->second.holders.end() ? nullptr : held->second);
      }
    }
  }
  // Whatever is left goes with the index (the sanitizer build sees a leak).
  index.clear();
  EXPECT_EQ(index.size(), 0u);
  EXPECT_EQ(index.find(names[0]), nullptr);
}

// Lookups as the steps of one creation or removal make them, the same name again and again (a name
// found absent and then made, the index growing meanwhile, first), with
// records of other names freed between them as a group's erasure frees them (without a lookup): a
// lookup of the name just looked up, made or freed is answered without a search of its own, and
// every answer is what a search gives after a lookup of another name.
TEST(RecordIndex, RepeatedLookupTakesNoSearchAndAnswersAsASearchWould) {
  const std::vector<std::string> names = awkward_names(300);
  h_object* const object = reinterpret_cast<h_object*>(uintptr_t{16});
  h_record_index index;
  std::map<std::string, t_name_record*> model;
  // First every name found absent and then made, the index growing meanwhile.
  for (const std::string& name : names) {
    ASSERT_EQ(index.find(name), nullptr);
    const uint64_t before = index.lookups();
    const bool had_room = index.size() != 0;  // an empty index has no slot to name yet
    t_name_record* const made = index.obtain(name);
    if (had_room) {
      ASSERT_EQ(index.lookups(), before) << name.size();
    }
    made->set_in_all(object);
    model[name] = made;
    index.find(names[0] == name ? names[1] : names[0]);
    ASSERT_EQ(index.find(name), made) << name.size();
  }
  std::mt19937 random(5);
  size_t at = 0;
  for (int step = 0; step < 30000; ++step) {
    // Mostly the name of the step before, as a creation's or a removal's steps ask for it.
    if (random() % 10 < 3) at = random() % names.size();
    const std::string& name = names[at];
    const auto entry = model.find(name);
    const t_name_record* const expected = entry != model.end() ? entry->second : nullptr;
    uint64_t before = 0;
    switch (random() % 4) {
      case 0: {
        const t_name_record* const found = index.find(name);
        ASSERT_EQ(found, expected) << "step " << step;
        before = index.lookups();
        ASSERT_EQ(index.find(name), expected) << "step " << step;
        break;
      }
      case 1: {
        t_name_record* const made = index.obtain(name);
        ASSERT_EQ(made->view(), name);
        if (expected != nullptr) {
          ASSERT_EQ(made, expected) << "step " << step;
        }
        made->set_in_all(object);
        model[name] = made;
        before = index.lookups();
        ASSERT_EQ(index.find(name), made) << "step " << step;
        break;
      }
      case 2: {
        // Another name's record freed, then this name made where its lookup found room.
        if (model.empty()) continue;
        auto other = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
        if (other->first == name) continue;
        other->second->set_in_all(nullptr);
        index.release_if_unused(other->second);
        model.erase(other);
        t_name_record* const made = index.obtain(name);
        made->set_in_all(object);
        model[name] = made;
        before = index.lookups();
        ASSERT_EQ(index.find(name), made) << "step " << step;
        break;
      }
      default: {
        if (expected == nullptr) continue;
        t_name_record* const record = index.find(name);
        record->set_in_all(nullptr);
        index.release_if_unused(record);
        model.erase(name);
        before = index.lookups();
        ASSERT_EQ(index.find(name), nullptr) << "step " << step;
      }
    }
    ASSERT_EQ(index.lookups(), before) << "step " << step;
    index.find(names[(at + 1) % names.size()]);
    ASSERT_EQ(index.find(name), model.count(name) != 0 ? model[name] : nullptr) << "step " << step;
  }
  index.clear();
  EXPECT_EQ(index.find(names[at]), nullptr);
}

}  // namespace
