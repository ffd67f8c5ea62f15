#include <algorithm>
#include <stdexcept>
#include <typeinfo>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "workspace.h"

namespace {

// Gives -1 when nothing was thrown, so a dispatch that merely returns an error result also reads
// as -1. An exception outside h_except passes through and fails the calling test.
int run_and_catch_code(h_obj_man& manager) {
  try {
    manager.dispatch(msg_run, nullptr);
  } catch (const errors::h_except& e) {
    return e.code;
  }
  return -1;
}

TEST(Lifecycle, MainObjectIsCreatedAndReceivesTheRun) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  h_obj_man manager("i_runner:ok,stage", "bin");
  ASSERT_NE(manager.main_object(), nullptr);
  EXPECT_EQ(manager.main_object()->name, "i_runner:ok");
  EXPECT_EQ(manager.dispatch(msg_run, nullptr), core::res_ok);
  EXPECT_EQ(ws.log_of("run"), std::vector<std::string>{"run alpha i_runner:ok"});
  h_object* found = nullptr;
  EXPECT_EQ(manager.find_object("i_runner:ok,stage", &found), core::res_ok);
  EXPECT_EQ(found, manager.main_object());
  EXPECT_EQ(manager.name, "i_objman:obj_man");
  EXPECT_EQ(manager.flags, 1u);
  EXPECT_EQ(manager.owner, &manager);
}

TEST(Lifecycle, RunWithoutMainObjectIsFatalWithCode10) {
  struct row {
    const char* descriptor;
    const char* folder;
  };
  for (const row& r : {row{"i_alpha:main", "empty"}, row{"", "bin"}, row{"i_nobody:main", "bin"}}) {
    workspace ws;
    ws.place_fixture("fixture_alpha", "bin/alpha.dll");
    std::filesystem::create_directories(ws.path() / "empty");
    h_obj_man manager(r.descriptor, r.folder);
    EXPECT_EQ(manager.main_object(), nullptr) << r.descriptor;
    EXPECT_EQ(run_and_catch_code(manager), err_no_object) << r.descriptor;
    if (*r.descriptor == '\0') {
      EXPECT_TRUE(ws.log_of("create").empty());
    }
  }
}

// The run's errors reach the caller as they were thrown, while the module that threw them is
// still there; only a t_result becomes the error of the missing object. (The engine re-makes what
// it catches before the manager goes: the shell's tests show it.)
TEST(Lifecycle, ErrorsOfTheRunReachTheCallerAsThrown) {
  struct row {
    const char* descriptor;
    const std::type_info& type;
    int code;
    const char* text;
  };
  for (const row& r : {row{"i_runner:result", typeid(errors::h_except_object), err_no_object, "unable to find any object"},
                       row{"i_runner:sync", typeid(errors::h_except_sync), err_sync, "sync failure"},
                       row{"i_runner:code42", typeid(errors::h_except), 42, "fixture"},
                       row{"i_runner:code-3", typeid(errors::h_except), -3, "fixture"}}) {
    workspace ws;
    ws.place_fixture("fixture_alpha", "bin/alpha.dll");
    h_obj_man manager(r.descriptor, "bin");
    try {
      manager.dispatch(msg_run, nullptr);
      ADD_FAILURE() << "nothing thrown by " << r.descriptor;
    } catch (const errors::h_except& e) {
      // Caught by reference, typeid sees the dynamic type, so a copy cut down to h_except on its
      // way here would fail the first two rows.
      EXPECT_EQ(typeid(e), r.type) << r.descriptor;
      EXPECT_EQ(e.code, r.code) << r.descriptor;
      EXPECT_EQ(e.text, r.text) << r.descriptor;
    }
    // The manager is still in scope, so the module whose code threw has to be loaded still.
    EXPECT_TRUE(ws.log_of("unload").empty()) << r.descriptor;
  }
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  h_obj_man manager("i_runner:std", "bin");
  EXPECT_THROW(manager.dispatch(msg_run, nullptr), std::runtime_error);
}

TEST(Lifecycle, RemovedMainObjectIsNotRunAgain) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  h_obj_man manager("i_runner:ok", "bin");
  manager.remove_from_group(manager.main_object(), nullptr);
  EXPECT_EQ(manager.main_object(), nullptr);
  EXPECT_EQ(run_and_catch_code(manager), err_no_object);
}

// With no unload line the searched range is empty and the answer is true, so callers also count
// the unloads. A log of destroy, unload, destroy gives false.
bool every_destroy_before_any_unload(const std::vector<std::string>& log) {
  const auto first_unload = std::find_if(log.begin(), log.end(), [](const std::string& line) {
    return line.rfind("unload", 0) == 0;
  });
  return std::none_of(first_unload, log.end(), [](const std::string& line) {
    return line.rfind("destroy", 0) == 0;
  });
}

TEST(Lifecycle, ShutdownDestroysEveryObjectBeforeAnyModuleIsUnloaded) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  ws.place_fixture("fixture_beta", "bin/beta.dll");
  {
    h_obj_man manager("i_beta:main", "bin");
    for (const char* descriptor : {"i_alpha:a,g", "i_beta:b", "i_notify:n"}) {
      h_msg_create request(descriptor, manager.main_object(), nullptr, true, 0);
      ASSERT_EQ(manager.dispatch(msg_create, &request), core::res_ok);
    }
    EXPECT_TRUE(ws.log_of("destroy").empty());
  }
  const auto log = ws.log();
  EXPECT_EQ(ws.log_of("destroy").size(), 4u);
  EXPECT_EQ(ws.log_of("unload").size(), 2u);
  EXPECT_TRUE(every_destroy_before_any_unload(log));
  // The objects created on the main object's behalf went with it, before it.
  const auto position = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) - log.begin(); };
  EXPECT_LT(position("destroy alpha i_alpha:a"), position("destroy beta i_beta:main"));
}

TEST(Lifecycle, FinalRemovalNotifiesTheFirstFactoryThatAnswersTwice) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  ws.place_fixture("fixture_beta", "bin/beta.dll");
  h_obj_man manager("", "bin");
  h_msg_create plain("i_beta:quiet", nullptr, nullptr, true, 0);
  h_msg_create notify("i_notify:n", nullptr, nullptr, true, 0);
  manager.dispatch(msg_create, &plain);
  manager.dispatch(msg_create, &notify);
  ws.clear_log();
  manager.remove_from_group(plain.object, nullptr);
  EXPECT_EQ(ws.log(), std::vector<std::string>{"destroy beta i_beta:quiet"});
  ws.clear_log();
  manager.remove_from_group(notify.object, nullptr);
  // alpha is asked once, told twice, and only then is the object destroyed, so the notice comes
  // while the object still exists.
  EXPECT_EQ(ws.log(), (std::vector<std::string>{"has_interface alpha i_notify", "object_removed alpha i_notify",
                                                "object_removed alpha i_notify", "destroy alpha i_notify:n"}));
}

TEST(Lifecycle, FailedStartTakesDownWhatItCreatedBeforeTheModules) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  // A constructor that throws gets no destructor call, so the cleanup has to happen while the
  // constructor unwinds.
  EXPECT_THROW(h_obj_man("i_builds_then_throws:x", "bin"), errors::h_except);
  EXPECT_EQ(ws.log_of("destroy"), std::vector<std::string>{"destroy alpha i_alpha:child"});
  EXPECT_TRUE(every_destroy_before_any_unload(ws.log()));
  EXPECT_EQ(ws.log_of("unload").size(), 1u);
}

}  // namespace
