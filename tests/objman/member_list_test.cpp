// A group's member list against a sorted set of the same names: insertions in random order,
// removals at the front, the back and in between, and searches for names present and absent,
// with names that share long prefixes, differ only past the bytes the list keeps beside each
// member, or are prefixes of one another; and over enough names for many chunks, filled and
// emptied in every order, through the splits and merges of its chunks.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objman/member_list.h"
#include "objman/name_key.h"
#include "objman/record_index.h"

#include "awkward_names.h"

namespace {

struct record_deleter {
  void operator()(t_name_record* record) const noexcept { t_name_record::destroy(record); }
};
using t_record_ptr = std::unique_ptr<t_name_record, record_deleter>;

std::vector<std::string> listed(const t_member_list& list) {
  std::vector<std::string> names;
  for (const t_name_record* record : list) names.emplace_back(record->view());
  return names;
}

// Names of several shapes, so that the prefix the members share shrinks as they arrive.
std::string name_of(int kind, int i) {
  switch (kind) {
    case 0: return "i_bench:object_" + std::to_string(1000000 + i);
    case 1: return "i_bench:object_0000000000_same_long_prefix_" + std::to_string(i % 50) + "_" + std::to_string(i);
    case 2: return std::string(static_cast<size_t>(i % 30), 'a');
    case 3: return "i_b:" + std::string(1, static_cast<char>('\x01' + i % 200)) + std::to_string(i);
    default: return std::to_string(i * 7919 % 100003);
  }
}

void expect_place(const t_member_list& list, const std::set<std::string, t_name_order>& model, const std::string& name) {
  const auto expected = model.lower_bound(name);
  const auto at = list.lower_bound(name);
  if (expected == model.end()) {
    EXPECT_TRUE(list.at_end(at)) << name;
  } else {
    ASSERT_FALSE(list.at_end(at)) << name;
    EXPECT_EQ(list.at(at)->view(), *expected) << name;
  }
  EXPECT_EQ(!list.at_end(list.find(name)), model.count(name) != 0) << name;
}

TEST(MemberList, StaysInNameOrderThroughRandomInsertionsAndRemovals) {
  for (int shapes = 1; shapes <= 5; ++shapes) {
    SCOPED_TRACE(shapes);
    std::mt19937 random(static_cast<unsigned>(shapes));
    std::vector<std::string> names;
    for (int kind = 0; kind < shapes; ++kind)
      for (int i = 0; i < 700; ++i) names.push_back(name_of(kind, i));
    std::shuffle(names.begin(), names.end(), random);
    std::vector<t_record_ptr> records;
    t_member_list list;
    std::set<std::string, t_name_order> model;
    const auto check = [&] {
      ASSERT_EQ(list.size(), model.size());
      ASSERT_EQ(listed(list), std::vector<std::string>(model.begin(), model.end()));
    };
    for (size_t i = 0; i < names.size(); ++i) {
      if (model.count(names[i]) != 0) continue;
      records.emplace_back(t_name_record::make(names[i]));
      list.insert(list.lower_bound(names[i]), records.back().get());
      model.insert(names[i]);
      if (i % 97 == 0) check();
    }
    check();
    for (const std::string probe : {"", "a", "i", "i_bench:", "i_bench:object_", "i_bench:object_2", "zzz", "\xff",
                                    "i_bench:object_0000000000_same_long_prefix_7_", "i_b:"})
      expect_place(list, model, probe);
    for (size_t i = 0; i < 300; ++i) expect_place(list, model, names[random() % names.size()] + (i % 2 ? "x" : ""));
    // Removals: the front, the back and random members, until a few are left, then new arrivals.
    for (int round = 0; model.size() > 20; ++round) {
      std::string name;
      if (round % 3 == 0) {
        name = *model.begin();
      } else if (round % 3 == 1) {
        name = *model.rbegin();
      } else {
        auto it = model.begin();
        std::advance(it, static_cast<long>(random() % model.size()));
        name = *it;
      }
      const auto at = list.find(name);
      ASSERT_FALSE(list.at_end(at)) << name;
      list.erase(at);
      model.erase(name);
      if (round % 89 == 0) {
        check();
        expect_place(list, model, name);
      }
    }
    check();
    for (int i = 0; i < 200; ++i) {
      const std::string name = name_of(i % shapes, 5000 + i);
      if (model.count(name) != 0) continue;
      records.emplace_back(t_name_record::make(name));
      list.insert(list.lower_bound(name), records.back().get());
      model.insert(name);
    }
    check();
    list.clear();
  }
}

// A small list across the sizes where its chunk grows from room for one and where it gains and
// loses its second chunk (what the search keeps of each chunk changes there): every member and
// the names around them are found at each size, on the way up and on the way down.
TEST(MemberList, FindsEveryMemberAsItGrowsPastOneChunkAndShrinksBack) {
  const struct {
    const char* order;
    bool ascending;
    bool shuffled;
  } orders[] = {{"ascending", true, false}, {"descending", false, false}, {"random", true, true}};
  for (const auto& row : orders) {
    SCOPED_TRACE(row.order);
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back(name_of(0, i));
    if (!row.ascending) std::reverse(names.begin(), names.end());
    std::mt19937 random(7);
    if (row.shuffled) std::shuffle(names.begin(), names.end(), random);
    std::vector<t_record_ptr> records;
    t_member_list list;
    std::set<std::string, t_name_order> model;
    const auto check = [&] {
      ASSERT_EQ(listed(list), std::vector<std::string>(model.begin(), model.end()));
      for (const std::string& name : model) {
        expect_place(list, model, name);
        expect_place(list, model, name + "x");
      }
      expect_place(list, model, "");
      expect_place(list, model, "zzz");
    };
    for (const std::string& name : names) {
      records.emplace_back(t_name_record::make(name));
      list.insert(list.lower_bound(name), records.back().get());
      model.insert(name);
      check();
    }
    for (const std::string& name : names) {
      list.erase(list.find(name));
      model.erase(name);
      check();
    }
    EXPECT_TRUE(list.empty());
  }
}

// The list holds exactly the model's names in order, its first member is the model's, and
// lower_bound and find agree with the model for every seventh name and for a name just after it.
void expect_agrees(const t_member_list& list, const std::set<std::string, t_name_order>& model,
                   const std::vector<std::string>& names) {
  ASSERT_EQ(list.size(), model.size());
  ASSERT_EQ(listed(list), std::vector<std::string>(model.begin(), model.end()));
  if (!model.empty()) {
    EXPECT_EQ(list.front()->view(), *model.begin());
  }
  for (size_t i = 0; i < names.size(); i += 7) expect_place(list, model, names[i] + (i % 2 == 0 ? "" : "!"));
}

// A member list against an ordered set, over enough names for many chunks: filled in ascending,
// descending and random order, emptied from the front (as a destroy broadcast does), from the
// back, at random, and filled and emptied at random in turn. Its order, its size, its first member
// and the places lower_bound and find give must agree with the set at every check.
TEST(MemberList, KeepsNameOrderThroughSplitsAndMerges) {
  std::vector<std::string> names = awkward_names(3000);
  std::sort(names.begin(), names.end(), t_name_order());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  h_record_index records;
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
    h_record_index records;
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
