// Exceptions that module code throws, through the real loader: where no library goes while they
// travel they reach the caller as they were thrown; where the core unloads the library first (a
// failed start, the shutdown) they arrive re-made in the core, with their text and code.
#include <stdexcept>
#include <string>
#include <typeinfo>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "workspace.h"

namespace {

// What a call threw, as "kind:text[:code]": "subclass" for a class derived from the engine's error.
template <typename call>
std::string arrived(call&& operation) {
  try {
    operation();
  } catch (const errors::h_except& e) {
    const bool engine_own = typeid(e) == typeid(errors::h_except);
    return (engine_own ? "h_except:" : "subclass:") + e.text + ":" + std::to_string(e.code);
  } catch (const std::out_of_range& e) {
    return std::string("out_of_range:") + e.what();
  } catch (const std::exception& e) {
    return (typeid(e) == typeid(std::runtime_error) ? "runtime_error:" : "other std:") + std::string(e.what());
  } catch (int value) {
    return "int:" + std::to_string(value);
  } catch (...) {
    return "unknown";
  }
  return "nothing";
}

struct t_kind {
  const char* how;        // what the thrower module throws
  const char* as_thrown;  // how it arrives unchanged
  const char* re_made;    // how it arrives re-made in the core
};

const t_kind kinds[] = {
    {"subclass", "subclass:module's own:11", "h_except:module's own:11"},
    {"std", "runtime_error:module's std", "runtime_error:module's std"},
    {"range", "out_of_range:module's range", "runtime_error:module's range"},
    {"int", "int:42", "runtime_error:unknown exception"},
};

h_object* create(h_obj_man& manager, const std::string& descriptor) {
  h_msg_create request(descriptor, nullptr, nullptr, true, 0);
  EXPECT_EQ(manager.dispatch(msg_create, &request), core::res_ok) << descriptor;
  return request.object;
}

TEST(PassThrough, WhatTheRunAHandlerOrAFactoryThrowsArrivesAsThrown) {
  for (const t_kind& kind : kinds) {
    const std::string how = kind.how;
    workspace ws;
    ws.place_fixture("fixture_thrower", "bin/thrower.dll");
    h_obj_man manager("i_throw_run:" + how, "bin");
    ASSERT_NE(manager.main_object(), nullptr) << how;
    EXPECT_EQ(arrived([&] { manager.dispatch(msg_run, nullptr); }), kind.as_thrown) << "run: " << how;
    EXPECT_EQ(arrived([&] { manager.broadcast(100, nullptr, nullptr); }), kind.as_thrown) << "broadcast: " << how;
    EXPECT_EQ(arrived([&] {
                h_msg_create request("i_throw_create:" + how, nullptr, nullptr, true, 0);
                manager.dispatch(msg_create, &request);
              }),
              kind.as_thrown)
        << "message 1: " << how;
    EXPECT_EQ(arrived([&] {
                t_string_list failed;
                manager.create_with_dependencies("i_throw_create:" + how, failed);
              }),
              kind.as_thrown)
        << "dependencies: " << how;
    EXPECT_TRUE(ws.log_of("unload").empty()) << how;
  }
}

// Whether the object is gone when its factory's notification throws is the removal's own rule;
// what arrives is what was thrown, from the notification and from the destructor alike.
TEST(PassThrough, WhatARemovalThrowsArrivesAsThrown) {
  for (const t_kind& kind : kinds) {
    const std::string how = kind.how;
    for (const std::string& descriptor : {"i_throw_destroy:" + how + ",g", "i_throw_removed_" + how + ":x,g"}) {
      workspace ws;
      ws.place_fixture("fixture_thrower", "bin/thrower.dll");
      h_obj_man manager("", "bin");
      h_object* const object = create(manager, descriptor);
      EXPECT_EQ(arrived([&] { manager.remove_from_group(object, nullptr); }), kind.as_thrown) << descriptor;
      EXPECT_TRUE(ws.log_of("unload").empty()) << descriptor;
    }
  }
}

TEST(PassThrough, FailedStartGivesItsErrorReMadeOnceTheModulesAreGone) {
  for (const t_kind& kind : kinds) {
    const std::string how = kind.how;
    workspace ws;
    ws.place_fixture("fixture_thrower", "bin/thrower.dll");
    EXPECT_EQ(arrived([&] { h_obj_man manager("i_throw_create:" + how, "bin"); }), kind.re_made) << how;
    EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload thrower"}) << how;
  }
}

TEST(PassThrough, ShutdownGivesTheFirstErrorReMadeOnceTheModulesAreGone) {
  for (const t_kind& kind : kinds) {
    const std::string how = kind.how;
    workspace ws;
    ws.place_fixture("fixture_thrower", "bin/thrower.dll");
    h_obj_man manager("", "bin");
    create(manager, "i_throw_destroy:" + how);
    EXPECT_EQ(arrived([&] { manager.shutdown(); }), kind.re_made) << how;
    EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload thrower"}) << how;
  }
}

}  // namespace
