// Reloading a module through the real loader: the fixture module "versioned" in its builds 1, 2
// and 3 (one source), beside the state fixture, whose objects link to it and sit in its objects'
// own groups.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "manager_steps.h"
#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "state_fixture.h"
#include "support/environment.h"
#include "support/planted.h"
#include "support/temp_folder.h"
#include "versioned_fixture.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;

class Reload : public ::testing::Test {
protected:
  workspace folder;
  std::unique_ptr<h_obj_man> manager;

  void SetUp() override {
    folder.place_fixture("fixture_versioned_1", "bin/versioned.dll");
    folder.place_fixture("fixture_state", "bin/state.dll");
    start();
  }
  void TearDown() override { manager->shutdown(); }

  void start() {
    const std::string bin = "bin";
    h_obj_man::t_hosted hosted;
    hosted.module_folder = &bin;
    manager = std::make_unique<h_obj_man>("i_versioned:main", hosted);
  }
  // A new engine over the first build.
  void restart() {
    manager->shutdown();
    manager.reset();
    rebuild("fixture_versioned_1");
    start();
  }

  // A new build in the module's place, as a build tool puts it there: the old file moved away
  // (which a loaded library allows on every system), the new one written under its name.
  void rebuild(const std::string& fixture) {
    fs::create_directories(folder.path() / "old");
    fs::rename(folder.path() / "bin/versioned.dll", folder.path() / "old" / std::to_string(++rebuilds_));
    folder.place_fixture(fixture, "bin/versioned.dll");
  }

  // The bytes of a build written into the module's file where it stands.
  void write_over(const std::string& fixture) {
    std::ifstream in(fs::path(VEK_FIXTURE_DIR) / (fixture + ".dll"), std::ios::binary);
    std::ofstream out(folder.path() / "bin/versioned.dll", std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    ASSERT_TRUE(out.flush()) << fixture;
  }

  core::t_result reload(h_msg_reload& answer) { return manager->dispatch(msg_reload_module, &answer); }

  h_object* versioned(const std::string& descriptor, uint32_t count, const std::string& label) {
    h_object* const object = create_expecting_ok(*manager, descriptor);
    t_versioned state{0, count, label};
    if (object != nullptr) object->dispatch(msg_versioned_set, &state);
    return object;
  }
  h_object* find(const std::string& name) {
    h_object* found = nullptr;
    manager->find_object(name, &found);
    return found;
  }
  t_versioned state_of(const std::string& name) {
    t_versioned state;
    h_object* const object = find(name);
    EXPECT_NE(object, nullptr) << name;
    if (object != nullptr) object->dispatch(msg_versioned_get, &state);
    return state;
  }
  // The links of an object of the state fixture, each to the object it points at now.
  std::vector<h_object*> targets_of(h_object* object) {
    std::vector<h_object*> targets;
    for (const t_link& link : object->links) targets.push_back(*link.target);
    return targets;
  }
  t_module_info module_info(const std::string& name) {
    h_msg_modules listing;
    EXPECT_EQ(manager->dispatch(msg_list_modules, &listing), core::res_ok);
    for (const t_module_info& module : listing.modules)
      if (module.name == name) return module;
    ADD_FAILURE() << "no module " << name;
    return {};
  }

private:
  int rebuilds_ = 0;
};

TEST_F(Reload, SecondVersionKeepsStateGroupsOwnGroupMembersAndLinksOfOtherModules) {
  h_object* const a = versioned("i_versioned:a,scene", 7, "Ann");
  h_object* const b = versioned("i_versioned:b", 2, "Bo");
  versioned("i_versioned:plain", 5, "lost");
  h_object* const pet = create_expecting_ok(*manager, "i_state:pet");
  h_object* const watcher = create_expecting_ok(*manager, "i_state:watcher");
  ASSERT_TRUE(a && b && pet && watcher);
  t_state pet_state{3, 30, "Rex"};
  pet->dispatch(msg_state_set, &pet_state);
  manager->add_to_group_of(b, a);
  manager->add_to_group_of(pet, a);
  for (const char* target : {"i_versioned:a", "i_versioned:b"}) {
    t_state_link link{target, 0};
    watcher->dispatch(msg_state_link, &link);
  }
  manager->broadcast(msg_link, nullptr, nullptr);
  EXPECT_EQ(state_of("i_versioned:a").version, 1u);

  rebuild("fixture_versioned_2");
  EXPECT_TRUE(module_info("versioned").changed);
  EXPECT_FALSE(module_info("state").changed);
  h_msg_reload answer("versioned");
  ASSERT_EQ(reload(answer), core::res_ok) << answer.reason;
  EXPECT_EQ(answer.with_state, 4u) << "a, b, main and, from the own group of a, pet";
  EXPECT_EQ(answer.without_state, 1u);
  EXPECT_EQ(answer.made_without_state, t_string_list{"i_versioned:plain"});
  EXPECT_TRUE(answer.failed.empty());
  EXPECT_FALSE(module_info("versioned").changed);

  const t_versioned new_a = state_of("i_versioned:a");
  EXPECT_EQ(new_a.version, 2u);
  EXPECT_EQ(new_a.count, 7u);
  EXPECT_EQ(new_a.label, "Ann");
  EXPECT_EQ(state_of("i_versioned:b").label, "Bo");
  EXPECT_EQ(state_of("i_versioned:plain").version, 2u);
  EXPECT_EQ(state_of("i_versioned:plain").count, 0u);
  EXPECT_EQ(members_of(*manager, "scene"), t_string_list{"i_versioned:a"});
  EXPECT_EQ(members_of(*manager, "i_versioned:a"), (t_string_list{"i_state:pet", "i_versioned:b"}));
  t_state restored;
  find("i_state:pet")->dispatch(msg_state_get, &restored);
  EXPECT_EQ(restored.label, "Rex");
  EXPECT_EQ(restored.score, 30u);
  EXPECT_EQ(find("i_state:watcher"), watcher) << "an object of another module stays";
  ASSERT_EQ(watcher->links.size(), 2u);
  EXPECT_EQ(*watcher->links[0].target, find("i_versioned:a"));
  EXPECT_EQ(*watcher->links[1].target, find("i_versioned:b"));
  EXPECT_EQ(manager->main_object(), find("i_versioned:main"));
  EXPECT_NE(manager->main_object(), nullptr);
}

// Every way an object can fail to come over refuses the whole reload: the old objects stay, the
// same objects with their state, groups, own groups and the links to them, under the old code,
// and the answer names each object that did not come and why. Asked to go ahead, the reload makes
// them again without state where the new code makes them, and names each.
TEST_F(Reload, AnObjectThatCannotComeOverRefusesTheReloadAndGoingAheadNamesWhatCameWithoutState) {
  struct t_case {
    const char* what;
    const char* fixture;
    const char* label;    // b's
    const char* why;      // in the answer for b
    bool every_object;    // the new code fails every object of the module, not only b
    bool made_bare;       // going ahead, the new code makes them without state
  };
  const t_case cases[] = {
      {"refuses its block", "fixture_versioned_2", "refuses", "refused its saved block", false, true},
      {"reads less", "fixture_versioned_4", "Bo", "read 8 of its block's 14 bytes", true, true},
      {"reads more", "fixture_versioned_3", "Bo", "more than its block's 14", true, true},
      {"throws a result", "fixture_versioned_2", "throws a result", "threw res_failed", false, true},
      {"throws an engine error", "fixture_versioned_2", "throws an error", "threw engine error 7 (restore failed)",
       false, true},
      {"no longer made", "fixture_versioned_5", "Bo", "no factory makes i_versioned now", true, false},
  };
  for (const t_case& row : cases) {
    SCOPED_TRACE(row.what);
    restart();
    h_object* const a = versioned("i_versioned:a,scene", 7, "Ann");
    h_object* const b = versioned("i_versioned:b", 2, row.label);
    h_object* const pet = create_expecting_ok(*manager, "i_state:pet");
    h_object* const watcher = create_expecting_ok(*manager, "i_state:watcher");
    ASSERT_TRUE(a && b && pet && watcher);
    manager->add_to_group_of(pet, a);
    for (const char* target : {"i_versioned:a", "i_versioned:b"}) {
      t_state_link link{target, 0};
      watcher->dispatch(msg_state_link, &link);
    }
    manager->broadcast(msg_link, nullptr, nullptr);

    rebuild(row.fixture);
    h_msg_reload answer("versioned");
    EXPECT_EQ(reload(answer), core::res_failed);
    ASSERT_FALSE(answer.refused.empty()) << answer.reason;
    const auto named = [&answer](const std::string& name) -> std::string {
      for (const t_reload_refusal& refusal : answer.refused)
        if (refusal.name == name) return refusal.why;
      return "(not named)";
    };
    EXPECT_NE(named("i_versioned:b").find(row.why), std::string::npos) << named("i_versioned:b");
    EXPECT_EQ(named("i_versioned:a") != "(not named)", row.every_object) << named("i_versioned:a");
    EXPECT_EQ(answer.refused.size(), row.every_object ? 3u : 1u) << "a, b and main";
    EXPECT_NE(answer.reason.find("i_versioned:b"), std::string::npos) << answer.reason;
    EXPECT_EQ(answer.with_state + answer.without_state, 0u);
    EXPECT_TRUE(answer.failed.empty());
    EXPECT_EQ(find("i_versioned:a"), a);
    EXPECT_EQ(find("i_versioned:b"), b);
    EXPECT_EQ(find("i_state:pet"), pet);
    EXPECT_EQ(state_of("i_versioned:a").version, 1u);
    EXPECT_EQ(state_of("i_versioned:a").label, "Ann");
    EXPECT_EQ(state_of("i_versioned:b").label, row.label);
    EXPECT_EQ(members_of(*manager, "scene"), t_string_list{"i_versioned:a"});
    EXPECT_EQ(members_of(*manager, "i_versioned:a"), t_string_list{"i_state:pet"});
    EXPECT_EQ(targets_of(watcher), (std::vector<h_object*>{a, b}));
    EXPECT_TRUE(module_info("versioned").changed) << "the old build still runs";

    h_msg_reload anyway("versioned");
    anyway.go_ahead_without_state = true;
    ASSERT_EQ(reload(anyway), core::res_ok) << anyway.reason;
    EXPECT_EQ(anyway.refused.size(), answer.refused.size());
    // Nothing goes without being named: each object of the module came with state, without, or
    // not at all.
    t_string_list bare = anyway.made_without_state;
    t_string_list lost = anyway.failed;
    const t_string_list& unnamed = row.made_bare ? lost : bare;
    EXPECT_TRUE(unnamed.empty());
    const t_string_list expected = row.every_object ? t_string_list{"i_versioned:a", "i_versioned:b", "i_versioned:main"}
                                                    : t_string_list{"i_versioned:b"};
    EXPECT_EQ(row.made_bare ? bare : lost, expected);
    EXPECT_EQ(anyway.with_state, 4u - expected.size()) << "pet and what the new code read";
    EXPECT_EQ(anyway.without_state, row.made_bare ? expected.size() : 0u);
    EXPECT_FALSE(module_info("versioned").changed);
    if (row.made_bare) {
      EXPECT_EQ(state_of("i_versioned:b").label, "");
      EXPECT_EQ(targets_of(watcher), (std::vector<h_object*>{find("i_versioned:a"), find("i_versioned:b")}));
    } else {
      EXPECT_EQ(find("i_versioned:b"), nullptr);
    }
    // An object of another module stays in the own group that held it, also when its holder is lost.
    EXPECT_EQ(members_of(*manager, "i_versioned:a"), t_string_list{"i_state:pet"});
  }
}

// A member of an own group's member comes back with its holders, also when its own group sorts
// before theirs.
TEST_F(Reload, AMemberTwoOwnGroupsDownComesBackWhoseGroupSortsBeforeItsHolders) {
  h_object* const z = versioned("i_versioned:z", 1, "Zed");
  h_object* const near = create_expecting_ok(*manager, "i_state:m1");
  h_object* const far = create_expecting_ok(*manager, "i_state:m2");
  ASSERT_TRUE(z && near && far);
  t_state far_state{1, 20, "deep"};
  far->dispatch(msg_state_set, &far_state);
  manager->add_to_group_of(near, z);
  manager->add_to_group_of(far, near);
  rebuild("fixture_versioned_2");
  h_msg_reload answer("versioned");
  ASSERT_EQ(reload(answer), core::res_ok) << answer.reason;
  EXPECT_EQ(answer.with_state, 4u) << "z, main, m1 and m2";
  EXPECT_EQ(members_of(*manager, "i_versioned:z"), t_string_list{"i_state:m1"});
  EXPECT_EQ(members_of(*manager, "i_state:m1"), t_string_list{"i_state:m2"});
  ASSERT_NE(find("i_state:m2"), nullptr);
  t_state restored;
  find("i_state:m2")->dispatch(msg_state_get, &restored);
  EXPECT_EQ(restored.label, "deep");
}

// The module's own factory asks for the reload while it makes an object, directly and inside a
// load: the reload goes ahead, the object its old code was making is refused, and the old code
// stays loaded until the step that entered it has returned.
TEST_F(Reload, AReloadFromInsideTheModulesOwnFactoryGoesAheadAndNeverReturnsIntoUnloadedCode) {
  h_object* const a = versioned("i_versioned:a", 7, "Ann");
  versioned("i_versioned:saved, keep", 3, "Sue");
  ASSERT_NE(a, nullptr);
  const std::string keep = "keep";
  ASSERT_EQ(manager->save_cache("keep.prca", nullptr, &keep), core::res_ok);
  ASSERT_EQ(manager->remove_from_group(find("i_versioned:saved"), nullptr), core::res_ok);

  bool next = true;
  a->dispatch(msg_versioned_reload_next, &next);
  rebuild("fixture_versioned_2");
  h_msg_create late("i_versioned:late", nullptr, nullptr, true, 0);
  EXPECT_EQ(manager->dispatch(msg_create, &late), core::res_not_found);
  EXPECT_EQ(find("i_versioned:late"), nullptr);
  EXPECT_EQ(state_of("i_versioned:a").version, 2u);
  EXPECT_EQ(state_of("i_versioned:a").label, "Ann");
  EXPECT_EQ(state_of(create_expecting_ok(*manager, "i_versioned:late")->name).version, 2u);

  // Inside a load, which is a service, not a message: the old code goes at the next message.
  find("i_versioned:a")->dispatch(msg_versioned_reload_next, &next);
  rebuild("fixture_versioned_1");
  EXPECT_EQ(manager->load_cache("keep.prca", nullptr, 0, nullptr), core::res_not_found);
  EXPECT_EQ(find("i_versioned:saved"), nullptr);
  EXPECT_EQ(state_of("i_versioned:a").version, 1u);
  EXPECT_EQ(module_info("versioned").changed, false);
  EXPECT_EQ(manager->load_cache("keep.prca", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(state_of("i_versioned:saved").label, "Sue");
  EXPECT_EQ(state_of("i_versioned:saved").version, 1u);
}

TEST_F(Reload, ANewFileThatDoesNotLoadChangesNothing) {
  struct t_case {
    const char* what;
    const char* fixture;  // null: no file
    core::t_result result;
  };
  const t_case cases[] = {{"without GetFactory", "fixture_no_export", core::res_failed},
                          {"built for a later SDK", "fixture_other_sdk", core::res_failed},
                          {"built for an earlier SDK", "fixture_older_sdk", core::res_failed},
                          {"missing", nullptr, core::res_not_found}};
  h_object* const a = versioned("i_versioned:a,scene", 7, "Ann");
  for (const t_case& row : cases) {
    if (row.fixture != nullptr) {
      rebuild(row.fixture);
    } else {
      fs::rename(folder.path() / "bin/versioned.dll", folder.path() / "gone.dll");
    }
    h_msg_reload answer("versioned");
    EXPECT_EQ(reload(answer), row.result) << row.what;
    // The file as the platform writes its paths, then why.
    const std::string file = (fs::path("bin") / "versioned.dll").string() + ": ";
    EXPECT_EQ(answer.reason.rfind(file, 0), 0u) << row.what << ": " << answer.reason;
    EXPECT_GT(answer.reason.size(), file.size()) << row.what;
    EXPECT_EQ(find("i_versioned:a"), a) << row.what;
    EXPECT_EQ(state_of("i_versioned:a").version, 1u) << row.what;
    EXPECT_EQ(members_of(*manager, "scene"), t_string_list{"i_versioned:a"}) << row.what;
    EXPECT_TRUE(module_info("versioned").changed) << row.what;
  }
  h_msg_reload unknown("nothing");
  EXPECT_EQ(reload(unknown), core::res_not_found);
}

TEST_F(Reload, RefusedWhileAnObjectOfTheModuleHandlesAMessageAndNotForAnother) {
  h_object* const a = versioned("i_versioned:a", 7, "Ann");
  rebuild("fixture_versioned_2");
  // Asked by the object itself, named as sender; by the object without naming itself, while a
  // broadcast delivers to it; and while the manager runs it as the main object.
  t_versioned_reload as_sender{"versioned", true, -1, {}};
  a->dispatch(msg_versioned_reload, &as_sender);
  EXPECT_EQ(as_sender.result, core::res_failed);
  EXPECT_FALSE(as_sender.reason.empty());
  t_versioned_reload broadcast{"versioned", false, -1, {}};
  manager->broadcast(msg_versioned_reload, &broadcast, nullptr);
  EXPECT_EQ(broadcast.result, core::res_failed);
  EXPECT_EQ(find("i_versioned:a"), a);
  EXPECT_EQ(state_of("i_versioned:a").version, 1u);

  // Another module's objects are not handling anything: that reload goes ahead.
  create_expecting_ok(*manager, "i_state:pet");
  t_versioned_reload other{"state", true, -1, {}};
  a->dispatch(msg_versioned_reload, &other);
  EXPECT_EQ(other.result, core::res_ok) << other.reason;
  EXPECT_NE(find("i_state:pet"), nullptr);
}

TEST_F(Reload, AFactoryThatKeepsAnObjectLeavesTheOldModuleWithEveryObjectAndItsState) {
  versioned("i_versioned:a,scene", 7, "Ann");
  h_object* const kept = versioned("i_versioned:kept", 1, "Kim");
  rebuild("fixture_versioned_2");
  bool refusing = true;
  kept->dispatch(msg_versioned_refuse, &refusing);
  h_msg_reload answer("versioned");
  EXPECT_EQ(reload(answer), core::res_failed);
  EXPECT_NE(answer.reason.find("i_versioned:kept"), std::string::npos) << answer.reason;
  EXPECT_EQ(find("i_versioned:kept"), kept);
  // a and main went before the refusal: made again by the old module, from their state.
  const t_versioned a = state_of("i_versioned:a");
  EXPECT_EQ(a.version, 1u);
  EXPECT_EQ(a.label, "Ann");
  EXPECT_EQ(members_of(*manager, "scene"), t_string_list{"i_versioned:a"});
  EXPECT_EQ(manager->main_object(), find("i_versioned:main"));
  EXPECT_EQ(state_of("i_versioned:main").version, 1u);

  refusing = false;
  kept->dispatch(msg_versioned_refuse, &refusing);
  h_msg_reload again("versioned");
  ASSERT_EQ(reload(again), core::res_ok) << again.reason;
  EXPECT_EQ(state_of("i_versioned:kept").version, 2u);
  EXPECT_EQ(state_of("i_versioned:kept").label, "Kim");
}

TEST_F(Reload, TheModulesFileCanBeRewrittenInPlaceOnceItIsLoadedFromTheEnginesCopy) {
  versioned("i_versioned:a", 7, "Ann");
  h_msg_reload same("versioned");
  ASSERT_EQ(reload(same), core::res_ok) << same.reason;
  EXPECT_EQ(same.with_state, 2u);
  // Written over where it stands, not moved away: the library in use is the engine's copy.
  write_over("fixture_versioned_2");
  EXPECT_TRUE(module_info("versioned").changed);
  h_msg_reload second("versioned");
  ASSERT_EQ(reload(second), core::res_ok) << second.reason;
  EXPECT_EQ(state_of("i_versioned:a").version, 2u);
  EXPECT_EQ(state_of("i_versioned:a").label, "Ann");
  write_over("fixture_versioned_1");
  h_msg_reload back("versioned");
  ASSERT_EQ(reload(back), core::res_ok) << back.reason;
  EXPECT_EQ(state_of("i_versioned:a").version, 1u);
  EXPECT_EQ(state_of("i_versioned:a").count, 7u);
}

// The copies live in the system's folder for temporary files, here one of the test's own.
TEST_F(Reload, ACopyOrALoadThatFailsChangesNothingAndNoCopyOutlivesTheManager) {
  using namespace test_support;
  // An engine whose user folder (the run-time folder on POSIX, the temporary one on Windows) is
  // this test's own, so that the copies in it are this engine's alone.
  const t_temp_folder temporary;
  fs::permissions(temporary.path(), fs::perms::owner_all);
  const std::string place = temporary.path().string();
  const t_environment_variable runtime("XDG_RUNTIME_DIR", place.c_str()), tmp("TMP", place.c_str()),
      temp("TEMP", place.c_str());
  restart();
  // The copies' folder and what it holds, its own name left out.
  const auto copies = [&] {
    std::set<std::string> held;
    for (const std::string& name : names_in(temporary.path()))
      if (name.find('/') != std::string::npos) held.insert(name.substr(name.find('/') + 1));
    return held;
  };
  const std::set<std::string> scanned{"in-use", "0", "0/state.dll", "0/versioned.dll"};
  EXPECT_EQ(copies(), scanned);
  h_object* const a = versioned("i_versioned:a,scene", 7, "Ann");
  rebuild("fixture_versioned_2");
  // A copy that cannot be made fails the reload; a copy that does not load answers as a file that
  // does not load.
  const struct {
    t_fault failure;
    core::t_result result;
  } rows[] = {{copy_cases.front().faults.front(), core::res_failed}, {{load_call, 0, 0}, core::res_not_found}};
  for (const auto& [failure, result] : rows) {
    h_msg_reload answer("versioned");
    {
      const t_planted planted({failure});
      EXPECT_EQ(reload(answer), result) << failure.call;
      EXPECT_TRUE(planted.all_reached()) << failure.call;
    }
    EXPECT_FALSE(answer.reason.empty()) << failure.call;
    EXPECT_EQ(find("i_versioned:a"), a) << failure.call;
    EXPECT_EQ(state_of("i_versioned:a").version, 1u) << failure.call;
    EXPECT_EQ(copies(), scanned) << failure.call;
  }
  h_msg_reload second("versioned");
  ASSERT_EQ(reload(second), core::res_ok) << second.reason;
  // Each copy in a sub-folder of its own number (the failed load's copy took 1 and gave it back).
  EXPECT_EQ(copies(), (std::set<std::string>{"in-use", "0", "0/state.dll", "2", "2/versioned.dll"}));
  // The old copy cannot be removed once the third build has come: it stays until the end.
  rebuild("fixture_versioned_3");
  h_msg_reload third("versioned");
  third.go_ahead_without_state = true;
  {
    const t_planted planted({{remove_call, 0, 0}});
    ASSERT_EQ(reload(third), core::res_ok) << third.reason;
    EXPECT_TRUE(planted.all_reached());
  }
  EXPECT_EQ(state_of("i_versioned:a").version, 3u);
  EXPECT_EQ(copies(),
            (std::set<std::string>{"in-use", "0", "0/state.dll", "2", "2/versioned.dll", "3", "3/versioned.dll"}));
  manager->shutdown();
  EXPECT_EQ(names_in(temporary.path()), std::set<std::string>{});
}

}  // namespace
