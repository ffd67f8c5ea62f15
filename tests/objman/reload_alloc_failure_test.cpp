// A failed allocation during a reload, in the manager's code or in the modules': every allocation
// of a reload through the real loader is made to fail in turn, and after each the reload either
// went ahead or changed nothing, and every object of the module is there with its state, its
// groups and the links to it, or is named in the answer. A reload without failure then still
// brings every object over.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "state_fixture.h"
#include "support/failing_alloc.h"
#include "versioned_fixture.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;

struct t_expected {
  const char* name;
  const char* group;  // a group other than "all" that holds it, or null
  uint32_t count;
  const char* label;
};

// The module's objects; a's own group holds the state fixture's pet, and the watcher links to a and b.
const t_expected versioned_objects[] = {
    {"i_versioned:a", "scene", 7, "Ann, with a label too long to be kept without the heap"},
    {"i_versioned:b", nullptr, 2, "Bo"},
    {"i_versioned:c_with_a_name_too_long_to_be_kept_without_the_heap", "scene", 3, "Cy"},
};

class ReloadAllocationFailure : public testing::Test {
protected:
  workspace folder;
  std::unique_ptr<h_obj_man> manager;
  h_object* watcher = nullptr;
  int moved = 0;

  // An engine over the first build with the objects in place, then new_build in the file's place,
  // as a build tool puts it there.
  void start(const std::string& new_build) {
    put("fixture_versioned_1");
    const std::string bin = "bin";
    h_obj_man::t_hosted hosted;
    hosted.module_folder = &bin;
    manager = std::make_unique<h_obj_man>("i_versioned:main", hosted);
    for (const t_expected& object : versioned_objects) {
      const std::string descriptor = std::string(object.name) + (object.group ? std::string(", ") + object.group : "");
      h_object* const made = create(descriptor);
      ASSERT_NE(made, nullptr) << descriptor;
      t_versioned state{0, object.count, object.label};
      made->dispatch(msg_versioned_set, &state);
    }
    h_object* const pet = create("i_state:pet");
    watcher = create("i_state:watcher");
    ASSERT_TRUE(pet && watcher);
    t_state pet_state{1, 40, "Rex"};
    pet->dispatch(msg_state_set, &pet_state);
    ASSERT_EQ(manager->add_to_group_of(pet, find("i_versioned:a")), core::res_ok);
    for (const char* target : {"i_versioned:a", "i_versioned:b"}) {
      t_state_link link{target, 0};
      watcher->dispatch(msg_state_link, &link);
    }
    manager->broadcast(msg_link, nullptr, nullptr);
    put(new_build);
  }
  void put(const std::string& fixture) {
    if (fs::exists(folder.path() / "bin/versioned.dll")) {
      fs::create_directories(folder.path() / "old");
      fs::rename(folder.path() / "bin/versioned.dll", folder.path() / "old" / std::to_string(++moved));
    }
    folder.place_fixture(fixture, "bin/versioned.dll");
    if (!fs::exists(folder.path() / "bin/state.dll")) folder.place_fixture("fixture_state", "bin/state.dll");
  }
  h_object* create(const std::string& descriptor) {
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    return manager->dispatch(msg_create, &request) == core::res_ok ? request.object : nullptr;
  }
  h_object* find(const std::string& name) {
    h_object* found = nullptr;
    manager->find_object(name, &found);
    return found;
  }

  static bool named(const t_string_list& names, const std::string& name) {
    for (const std::string& one : names)
      if (one == name) return true;
    return false;
  }

  // Every object of the module is there with its state and groups, made by the build the outcome
  // says, or the answer names it; the links to them resolve; the pet is in a's own group.
  void expect_whole(const h_msg_reload& answer, uint32_t version) {
    for (const t_expected& object : versioned_objects) {
      SCOPED_TRACE(object.name);
      h_object* const found = find(object.name);
      if (found == nullptr) {
        EXPECT_TRUE(named(answer.failed, object.name)) << "lost without being named";
        continue;
      }
      t_versioned state;
      found->dispatch(msg_versioned_get, &state);
      EXPECT_EQ(state.version, version);
      if (!named(answer.made_without_state, object.name)) {
        EXPECT_EQ(state.count, object.count);
        EXPECT_EQ(state.label, object.label);
      }
      if (object.group != nullptr) {
        h_object* in_group = nullptr;
        EXPECT_EQ(manager->find_object(std::string(object.name) + ", " + object.group, &in_group), core::res_ok);
        EXPECT_EQ(in_group, found);
      }
    }
    h_object* const pet = find("i_state:pet");
    if (pet == nullptr) {
      EXPECT_TRUE(named(answer.failed, "i_state:pet")) << "the pet is lost without being named";
    } else {
      t_state state;
      pet->dispatch(msg_state_get, &state);
      if (!named(answer.made_without_state, "i_state:pet")) {
        EXPECT_EQ(state.label, "Rex");
      }
      if (find("i_versioned:a") != nullptr) {
        t_string_list members;
        manager->list_group_objects(members, "i_versioned:a");
        EXPECT_EQ(members, t_string_list{"i_state:pet"});
      }
    }
    // A link points at the object of its name, or, where relinking failed, at nothing until the
    // next message 4: never at an object that went.
    ASSERT_EQ(find("i_state:watcher"), watcher);
    ASSERT_EQ(watcher->links.size(), 2u);
    for (const t_link& link : watcher->links) {
      if (*link.target != nullptr || relinked) {
        EXPECT_EQ(*link.target, find(link.name)) << link.name;
      }
    }
  }
  bool relinked = true;  // the reload's message 4 went out whole
};

// The reloads of the sweep: one that brings everything over, and a build that reads less, refused
// and asked to go ahead without state.
struct t_reload_row {
  const char* what;
  const char* fixture;
  uint32_t version;      // of the build
  bool go_ahead;         // without state
  core::t_result usual;  // the answer without a failure
};

const t_reload_row reload_rows[] = {
    {"comes over", "fixture_versioned_2", 2, false, core::res_ok},
    {"reads less, refused", "fixture_versioned_4", 4, false, core::res_failed},
    {"reads less, going ahead", "fixture_versioned_4", 4, true, core::res_ok},
};

TEST_F(ReloadAllocationFailure, EveryFailurePointOfAReloadGoesAheadOrChangesNothingAndLosesNothingUnnamed) {
  for (const t_reload_row& row : reload_rows) {
    SCOPED_TRACE(row.what);
    uint64_t tried = 0;
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " failing");
      start(row.fixture);
      if (HasFatalFailure()) return;
      std::vector<h_object*> before;
      for (const t_expected& object : versioned_objects) before.push_back(find(object.name));
      h_msg_reload answer("versioned");
      answer.go_ahead_without_state = row.go_ahead;
      core::t_result result = core::res_failed;
      bool threw = false;
      failing_alloc::arm(n);
      try {
        result = manager->dispatch(msg_reload_module, &answer);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      failing_alloc::disarm();
      relinked = !threw;
      if (!failing_alloc::fired()) {
        EXPECT_EQ(result, row.usual) << answer.reason;
        expect_whole(answer, row.usual == core::res_ok ? row.version : 1);
        manager->shutdown();
        break;
      }
      ++tried;
      h_object* const first = find(versioned_objects[0].name);
      t_versioned now;
      if (first != nullptr) first->dispatch(msg_versioned_get, &now);
      if ((threw && now.version == row.version) || (!threw && result == core::res_ok)) {
        // Gone ahead; a failure that came once the new objects were in place passes through, and
        // the links that did not resolve again point at nothing.
        expect_whole(answer, row.version);
      } else {
        // Refused: the same objects under the old code. The failure passed through: the old code
        // too, with the same objects, or, where it came while the old ones were being removed,
        // objects the old code made again from their state.
        expect_whole(answer, 1);
        if (!threw) {
          for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(find(versioned_objects[i].name), before[i]);
        }
        h_msg_reload again("versioned");
        again.go_ahead_without_state = row.go_ahead;
        EXPECT_EQ(manager->dispatch(msg_reload_module, &again), row.usual) << again.reason;
        expect_whole(again, row.usual == core::res_ok ? row.version : 1);
      }
      manager->shutdown();
      manager.reset();
      if (HasFailure()) break;
    }
    std::printf("[ sweep    ] %s: %llu failure points of a reload tried, then a run with none\n", row.what,
                static_cast<unsigned long long>(tried));
    EXPECT_GT(tried, 0u);
  }
}

}  // namespace
