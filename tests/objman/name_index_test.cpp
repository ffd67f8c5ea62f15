#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "objman/h_obj_man.h"
#include "objman/member_list.h"
#include "objman/name_index.h"
#include "objman/name_record.h"
#include "objman/record_index.h"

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

// Names of every awkward length (empty, one byte, around the eight-byte steps of the hash and the
// order, long), many sharing long prefixes as a group's names do.
std::vector<std::string> awkward_names(size_t count) {
  std::vector<std::string> names = {"", "a", std::string(24, 'x'), std::string(25, 'x'), std::string(1000, 'x'),
                                    std::string(1000, 'x') + "y", "i_n:", "i_n:\xff", std::string("i_n:\0z", 6)};
  for (size_t i = 0; names.size() < count; ++i)
    names.push_back((i % 5 == 0 ? "i_long_interface_name_past_two_words:" : "i_n:") + std::to_string(i * 7919 % 100003));
  return names;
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
  t_record_index index;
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

// The list holds exactly the model's names in order, and its first member, lower_bound and find
// agree with the model for every seventh name and for a name just after it.
void expect_agrees(const t_member_list& list, const std::set<std::string, t_name_order>& model,
                   const std::vector<std::string>& names) {
  ASSERT_EQ(list.size(), model.size());
  std::vector<std::string> listed;
  for (const t_name_record* record : list) listed.emplace_back(record->view());
  ASSERT_EQ(listed, std::vector<std::string>(model.begin(), model.end()));
  if (!model.empty()) {
    EXPECT_EQ(list.front()->view(), *model.begin());
  }
  for (size_t i = 0; i < names.size(); i += 7) {
    const std::string probe = names[i] + (i % 2 == 0 ? "" : "!");
    const auto bound = model.lower_bound(probe);
    const auto at = list.lower_bound(probe);
    ASSERT_EQ(list.at_end(at), bound == model.end());
    if (bound != model.end()) {
      ASSERT_EQ(list.at(at)->view(), *bound);
    }
    const auto found = list.find(probe);
    ASSERT_EQ(list.at_end(found), model.count(probe) == 0);
  }
}

// A member list against an ordered set, over enough names for many chunks: filled in ascending,
// descending and random order, emptied from the front (as a destroy broadcast does), from the
// back, at random, and filled and emptied at random in turn. Its order, its size, its first member
// and the places lower_bound and find give must agree with the set at every check.
TEST(MemberList, KeepsNameOrderThroughSplitsAndMerges) {
  std::vector<std::string> names = awkward_names(3000);
  std::sort(names.begin(), names.end(), t_name_order());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  t_record_index records;
  for (const auto& name : names) records.obtain(name);
  enum t_order { ascending, descending, shuffled };
  struct t_case {
    const char* what;
    t_order fill;
    t_order empty;
    bool interleaved;
  };
  const t_case cases[] = {
      {"ascending, from the front", ascending, ascending, false},
      {"descending, from the back", descending, descending, false},
      {"random, from the front", shuffled, ascending, false},
      {"ascending, at random", ascending, shuffled, false},
      {"random, at random, in turn", shuffled, shuffled, true},
  };
  std::mt19937 random(3);
  for (const t_case& test : cases) {
    SCOPED_TRACE(test.what);
    const auto ordered = [&](t_order order) {
      std::vector<t_name_record*> list;
      for (const auto& name : names) list.push_back(records.find(name));
      if (order == descending) std::reverse(list.begin(), list.end());
      if (order == shuffled) std::shuffle(list.begin(), list.end(), random);
      return list;
    };
    t_member_list list;
    std::set<std::string, t_name_order> model;
    const auto check = [&](int step) {
      SCOPED_TRACE("step " + std::to_string(step));
      expect_agrees(list, model, names);
    };
    const std::vector<t_name_record*> to_fill = ordered(test.fill);
    const std::vector<t_name_record*> to_empty = ordered(test.empty);
    int step = 0;
    for (t_name_record* record : to_fill) {
      if (test.interleaved && !model.empty() && random() % 3 == 0) {
        const auto victim = std::next(model.begin(), static_cast<std::ptrdiff_t>(random() % model.size()));
        list.erase(list.find(*victim));
        model.erase(victim);
      }
      list.insert(list.lower_bound(record->view()), record);
      model.emplace(record->view());
      if (++step % 401 == 0) check(step);
    }
    check(step);
    for (t_name_record* record : to_empty) {
      const auto at = list.find(record->view());
      ASSERT_EQ(list.at_end(at), model.count(std::string(record->view())) == 0);
      if (list.at_end(at)) continue;
      list.erase(at);
      model.erase(std::string(record->view()));
      if (++step % 401 == 0) check(step);
    }
    check(step);
    EXPECT_TRUE(list.empty());
  }
}

// Names filed in descending order before a full chunk start a small chunk in front of it; emptying
// that small chunk from its back must neither merge it with the full one nor lose its first
// member, for every size the small chunk can reach before and after its first growth.
TEST(MemberList, EmptiesASmallChunkInFrontOfAFullOne) {
  const size_t full = t_member_list::chunk_capacity;
  for (size_t small = 1; small <= 2 * t_member_list::first_capacity + 1; ++small) {
    SCOPED_TRACE("small chunk of " + std::to_string(small));
    std::vector<std::string> names;
    for (size_t i = 0; i < small + full; ++i) {
      char text[16];
      std::snprintf(text, sizeof text, "i_n:%05zu", i);
      names.emplace_back(text);
    }
    t_record_index records;
    for (const auto& name : names) records.obtain(name);
    t_member_list list;
    std::set<std::string, t_name_order> model;
    const auto add = [&](const std::string& name) {
      list.insert(list.lower_bound(name), records.find(name));
      model.insert(name);
    };
    for (size_t i = small; i < names.size(); ++i) add(names[i]);
    for (size_t i = small; i-- > 0;) add(names[i]);
    expect_agrees(list, model, names);
    for (size_t i = small; i-- > 0;) {
      list.erase(list.find(names[i]));
      model.erase(names[i]);
      expect_agrees(list, model, names);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
