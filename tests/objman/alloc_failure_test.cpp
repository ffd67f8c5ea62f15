// A failed allocation inside the manager: every allocation of a scripted workload is made to fail
// in turn (creation in several groups, lookups, a rename, removals, cascades, a save, a load, a
// broadcast removal), and after each failure the manager still finds every object under the name
// it filed it under, holds no name twice, and its shutdown destroys every object.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_alloc.h"
#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "object/i_factory.h"
#include "workspace.h"

namespace {

// The workload's objects; live counts those not yet destroyed.
class counted final : public h_object {
public:
  static inline int live = 0;
  static constexpr uint32_t alive = 0x600dcafe;
  uint32_t mark = alive;  // cleared when destroyed, so that a group holding a freed object shows

  counted(i_objman* owner_, const std::string& name_)
      : h_object(owner_, name_, object_saved | object_notify_removal) {
    ++live;
  }
  ~counted() override {
    mark = 0;
    --live;
  }
};

// A module's factory, in the test program: it makes "i_t" objects.
class test_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_t") return nullptr;
    // A saved block holds the base's empty link block, which nothing here needs.
    if (request->stream != nullptr) request->stream->ignore(request->block_size);
    return new counted(request->owner, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_t" ? 1 : 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

// Per group, each entry's name and the name of the object it leads to.
using t_entries = std::vector<std::pair<std::string, std::string>>;
using t_state = std::map<std::string, t_entries>;

const std::string missing = "(not found)";
const std::string freed = "(freed)";

h_object* lookup(h_obj_man& manager, const std::string& name, const std::string& group) {
  h_object* found = nullptr;
  if (manager.find_object(name + ", " + group, &found) != core::res_ok) return nullptr;
  return found;
}

t_state capture(h_obj_man& manager) {
  t_state state;
  t_string_list groups;
  manager.list_groups(groups);
  for (const std::string& group : groups) {
    t_string_list names;
    manager.list_group_objects(names, group);
    t_entries& entries = state[group];
    for (const std::string& name : names) {
      const auto* const object = static_cast<const counted*>(lookup(manager, name, group));
      entries.emplace_back(name, object == nullptr ? missing : object->mark != counted::alive ? freed : object->name);
    }
  }
  return state;
}

std::string text_of(const t_entries& entries) {
  std::string text;
  for (const auto& [name, object] : entries) text += " " + name + (name == object ? "" : "=" + object);
  return text;
}

// The groups in which state differs from earlier, with what each of them holds then and now.
std::string changes(const t_state& earlier, const t_state& state) {
  const t_entries none;
  const auto of = [&none](const t_state& in, const std::string& group) -> const t_entries& {
    const auto found = in.find(group);
    return found == in.end() ? none : found->second;
  };
  std::string text;
  t_state both = earlier;
  both.insert(state.begin(), state.end());
  for (const auto& [group, unused] : both) {
    if (of(earlier, group) == of(state, group) && earlier.count(group) == state.count(group)) continue;
    text += group + (earlier.count(group) != 0 ? ":" + text_of(of(earlier, group)) : " (none)") + "\n  now" +
            (state.count(group) != 0 ? ":" + text_of(of(state, group)) : " none") + "\n";
  }
  return text;
}

// What holds after any failure: every entry found, none twice, "all" holding every live object
// once, and a creation of a name that "all" holds answering the object filed under it.
void expect_whole(h_obj_man& manager, const t_state& state) {
  for (const auto& [group, entries] : state) {
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_NE(entries[i].second, missing) << group << " lists " << entries[i].first;
      EXPECT_NE(entries[i].second, freed) << group << " lists " << entries[i].first;
      if (i > 0) {
        EXPECT_LT(entries[i - 1].first, entries[i].first) << group << " lists a name twice or out of order";
      }
    }
  }
  const auto all = state.find("all");
  const size_t in_all = all == state.end() ? 0 : all->second.size();
  EXPECT_EQ(in_all, static_cast<size_t>(counted::live)) << "objects alive outside \"all\"";
  if (all == state.end()) return;
  for (const auto& [name, object] : all->second) {
    h_object* const filed = lookup(manager, name, "all");
    h_msg_create request(name, nullptr, nullptr, true, 0);
    EXPECT_EQ(manager.dispatch(msg_create, &request), core::res_ok) << name;
    EXPECT_EQ(request.object, filed) << name << " was made again";
  }
  EXPECT_EQ(in_all, static_cast<size_t>(counted::live)) << "a name that \"all\" holds made a second object";
}

// One step of the workload; atomic when a failure in it must leave the state before it or after.
struct t_step {
  std::string what;
  bool atomic;
  std::function<bool(h_obj_man&)> run;  // whether the step gave its usual answer
};

const char* const cache_file = "sweep.prca";

bool create(h_obj_man& manager, const std::string& descriptor) {
  h_msg_create request(descriptor, nullptr, nullptr, true, 0);
  return manager.dispatch(msg_create, &request) == core::res_ok && request.object != nullptr;
}

std::string numbered(const char* format, int number) {
  char text[32];
  std::snprintf(text, sizeof text, format, number);
  return text;
}

const char* const old_name = "i_t:r0";
const char* const new_name = "i_t:renamed_past_the_length_kept_in_place";

// Back to the name "all" holds it under, which its removal looks up: with a name that no group
// holds, nothing would ever destroy it.
bool restore_name(h_obj_man& manager) {
  h_object* const object = lookup(manager, old_name, "all");
  if (object == nullptr) return false;
  object->name = old_name;
  return true;
}

std::vector<t_step> workload() {
  std::vector<t_step> steps;
  const auto creation = [&steps](const std::string& descriptor, bool atomic = true) {
    steps.push_back({"create " + descriptor, atomic, [descriptor](h_obj_man& m) { return create(m, descriptor); }});
  };
  const auto removal = [&steps](const std::string& name, const char* group, bool atomic) {
    steps.push_back({"remove " + name + " from " + (group != nullptr ? group : "all"), atomic,
                     [name, group](h_obj_man& m) {
                       h_object* const object = lookup(m, name, "all");
                       if (object == nullptr) return false;
                       const std::string target = group != nullptr ? group : "all";
                       return m.remove_from_group(object, &target) == core::res_ok;
                     }});
  };
  const auto broadcast_removal = [&steps](const std::string& group) {
    steps.push_back({"destroy the group " + group, false,
                     [group](h_obj_man& m) { return m.broadcast(msg_destroy, nullptr, &group) == core::res_ok; }});
  };

  for (int i = 0; i < 4; ++i) creation(numbered("i_t:h%d", i));
  // First in name order, and too long to be copied without the heap.
  creation("i_t:a_name_first_in_the_order_of_all");
  // A group past one full chunk of members, in ascending order, then some into the middle of the
  // full chunk: a split.
  for (int i = 0; i < 260; ++i) creation(numbered("i_t:b%03d, big", 2 * i));
  for (int i = 0; i < 6; ++i) creation(numbered("i_t:b%03d, big", 101 + 2 * i));
  // Enough names for the name index to grow several times, filed out of order in two groups.
  for (int i = 0; i < 72; ++i) creation(numbered("i_t:o%02d, scene, hud", i * 29 % 72));
  // Names held by many groups: their lists of holders grow and get an index.
  std::string many = "i_t:m0";
  for (int g = 1; g <= 10; ++g) many += numbered(", g%d", g);
  creation(many);
  many = "i_t:m1";
  for (int g = 10; g >= 1; --g) many += numbered(", g%d", g);
  creation(many);
  creation("i_t:r0, scene");
  // Own groups: h1 holds c00 to c09, and c03 holds d0 to d4; h2 holds h3.
  for (int i = 0; i < 10; ++i) creation(numbered("i_t:c%02d, i_t:h1", i));
  for (int i = 0; i < 5; ++i) creation(numbered("i_t:d%d, i_t:c03", i));
  // A chain deeper than the work list keeps without its set: k00 holds k01, which holds k02...
  creation("i_t:k00");
  for (int i = 1; i < 40; ++i) creation(numbered("i_t:k%02d", i) + numbered(", i_t:k%02d", i - 1));
  steps.push_back({"file h3 in the group of h2", true, [](h_obj_man& m) {
                     h_object* const h2 = lookup(m, "i_t:h2", "all");
                     h_object* const h3 = lookup(m, "i_t:h3", "all");
                     return h2 != nullptr && h3 != nullptr && m.add_to_group_of(h3, h2) == core::res_ok;
                   }});

  for (const char* text : {"i_t:o05", "i_t:m0, g7", "i_t:b101, big", "i_t:c03, i_t:h1"})
    steps.push_back({std::string("find ") + text, true,
                     [text](h_obj_man& m) { return m.find_object(text, nullptr) == core::res_ok; }});
  steps.push_back({"find a missing name", true,
                   [](h_obj_man& m) { return m.find_object("i_t:zz, scene", nullptr) == core::res_failed; }});

  // A rename: out of "scene" under the old name, in again under the new one; the name goes back
  // after the save.
  removal(old_name, "scene", true);
  steps.push_back({"rename r0", true, [](h_obj_man& m) {
                     h_object* const object = lookup(m, old_name, "all");
                     if (object == nullptr) return false;
                     object->name = new_name;
                     return true;
                   }});
  steps.push_back({"file r0 under its new name", true, [](h_obj_man& m) {
                     h_object* const object = lookup(m, old_name, "all");
                     const std::string scene = "scene";
                     return object != nullptr && m.add_to_group(object, &scene) == core::res_ok;
                   }});

  removal("i_t:o10", "hud", true);
  removal("i_t:o11", nullptr, true);
  removal("i_t:m0", nullptr, true);
  removal("i_t:h1", nullptr, false);
  removal("i_t:h2", nullptr, false);
  removal("i_t:k00", nullptr, false);

  steps.push_back({"save scene", true, [](h_obj_man& m) {
                     const std::string start = "i_t:o01";
                     const std::string scene = "scene";
                     return m.save_cache(cache_file, &start, &scene) == core::res_ok;
                   }});
  steps.push_back({"restore the name of r0", true, restore_name});
  broadcast_removal("scene");
  steps.push_back({"load scene", false, [](h_obj_man& m) {
                     std::string start;
                     return m.load_cache(cache_file, &start, 0, nullptr) == core::res_ok && start == "i_t:o01";
                   }});
  broadcast_removal("big");
  removal("i_t:o20", nullptr, true);
  return steps;
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return missing;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The folder holds the manager's build file and, once saved, the cache file; nothing else.
std::vector<std::string> stray_files(const std::filesystem::path& folder) {
  std::vector<std::string> stray;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != "build.txt" && name != cache_file) stray.push_back(name);
  }
  return stray;
}

class AllocationFailure : public testing::Test {
protected:
  workspace ws;
  test_factory factory;

  void SetUp() override { counted::live = 0; }
  std::unique_ptr<h_obj_man> make_manager() {
    auto manager = std::make_unique<h_obj_man>("", "no_modules");
    manager->link_factory("test", &factory);
    return manager;
  }
};

// The replacement of operator new is the one that allocations reach, also under the sanitizers.
TEST_F(AllocationFailure, ArmedAllocationFailsOnceInEachForm) {
  failing_alloc::arm(0);
  std::vector<int> counted_vector(100);
  EXPECT_GE(failing_alloc::count(), 1u);
  failing_alloc::arm(1);
  EXPECT_THROW(counted_vector.resize(1000), std::bad_alloc);
  EXPECT_TRUE(failing_alloc::fired());
  EXPECT_EQ(counted_vector.size(), 100u);
  counted_vector.resize(1000);  // once only
  // Through volatile pointers: an optimiser may drop a new-expression whose result nobody uses.
  failing_alloc::arm(1);
  int* volatile none = new (std::nothrow) int[4];
  EXPECT_EQ(none, nullptr);
  delete[] none;
  failing_alloc::arm(2);
  struct alignas(64) wide {
    char bytes[64];
  };
  auto* const first = new wide;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 0u);
  wide* volatile second = nullptr;
  EXPECT_THROW(second = new wide, std::bad_alloc);
  EXPECT_EQ(second, nullptr);
  delete first;
  failing_alloc::disarm();
}

TEST_F(AllocationFailure, EveryFailurePointOfTheWorkloadLeavesTheManagerWhole) {
  const std::vector<t_step> steps = workload();
  const std::filesystem::path file = ws.path() / cache_file;

  // The run without a failure: the state before and after each step, and the saved file.
  std::vector<t_state> states;
  std::string saved;
  {
    const auto manager = make_manager();
    states.push_back(capture(*manager));
    for (const t_step& step : steps) {
      ASSERT_TRUE(step.run(*manager)) << step.what;
      states.push_back(capture(*manager));
      expect_whole(*manager, states.back());
      ASSERT_FALSE(HasFailure()) << "after " << step.what << "\n" << changes(states[states.size() - 2], states.back());
    }
    saved = file_text(file);
    ASSERT_NE(saved, missing);
    manager->shutdown();
    EXPECT_EQ(counted::live, 0);
  }

  uint64_t tried = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
    std::filesystem::remove(file);
    const auto manager = make_manager();
    size_t at = 0;
    failing_alloc::arm(n);
    try {
      for (; at < steps.size(); ++at) {
        const bool usual = steps[at].run(*manager);
        if (failing_alloc::fired()) break;
        ASSERT_TRUE(usual) << steps[at].what;
      }
    } catch (const std::bad_alloc&) {
      // The failure passes through as it was thrown.
    }
    failing_alloc::disarm();
    if (!failing_alloc::fired()) {
      EXPECT_EQ(at, steps.size());
      EXPECT_EQ(capture(*manager), states.back());
      manager->shutdown();
      EXPECT_EQ(counted::live, 0);
      break;
    }
    ++tried;
    ASSERT_LT(at, steps.size());
    SCOPED_TRACE("in the step " + steps[at].what);
    const t_state state = capture(*manager);
    expect_whole(*manager, state);
    if (steps[at].atomic) {
      EXPECT_TRUE(state == states[at] || state == states[at + 1]) << "changed halfway:\n" << changes(states[at], state);
    }
    const std::string left = file_text(file);
    EXPECT_TRUE(left == missing || left == saved) << "the cache file is neither the old nor the new one";
    EXPECT_EQ(stray_files(ws.path()), std::vector<std::string>{});
    restore_name(*manager);
    manager->shutdown();
    EXPECT_EQ(counted::live, 0) << "objects left alive by the shutdown";
    t_string_list groups;
    manager->list_groups(groups);
    EXPECT_TRUE(groups.empty());
    if (HasFailure()) break;
  }
  std::printf("[ sweep    ] %llu failure points tried, then a run with none\n", static_cast<unsigned long long>(tried));
  EXPECT_GT(tried, 1000u);
}

// A failure in the shutdown itself, once or from then on: it still ends, and every object is
// destroyed.
TEST_F(AllocationFailure, EveryFailurePointOfTheShutdownStillDestroysEveryObject) {
  const std::vector<t_step> steps = workload();
  // Whether the armed failure happened.
  const auto shut_down_failing = [&](uint64_t n, bool lasting) {
    std::filesystem::remove(ws.path() / cache_file);
    const auto manager = make_manager();
    for (const t_step& step : steps) EXPECT_TRUE(step.run(*manager)) << step.what;
    failing_alloc::arm(n, lasting);
    try {
      manager->shutdown();
    } catch (const std::bad_alloc&) {
      // Passed on once every object is destroyed.
    }
    failing_alloc::disarm();
    EXPECT_EQ(counted::live, 0) << "objects left alive by the shutdown";
    t_string_list groups;
    manager->list_groups(groups);
    EXPECT_TRUE(groups.empty());
    return failing_alloc::fired();
  };
  uint64_t tried = 0;
  for (const bool lasting : {false, true}) {
    for (uint64_t n = 1; !HasFailure(); ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + (lasting ? " and every later one" : "") + " failing");
      if (!shut_down_failing(n, lasting)) break;
      ++tried;
    }
  }
  std::printf("[ sweep    ] %llu failure points of the shutdown tried, then none\n", static_cast<unsigned long long>(tried));
  EXPECT_GT(tried, 0u);
}

}  // namespace
