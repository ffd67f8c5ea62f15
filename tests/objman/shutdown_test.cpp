// Module code that throws while objects are removed, through the real loader: a notice that
// throws keeps its object, a destructor's error passes on once its object is gone, the shutdown
// destroys every object and unloads every module before it throws the first error, and errors
// thrown by a module's GetFactory outlive its library.
#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "cache_support.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "workspace.h"

namespace {

h_object* create(h_obj_man& manager, const std::string& descriptor, h_object* sender = nullptr) {
  h_msg_create request(descriptor, sender, nullptr, true, 0);
  EXPECT_EQ(manager.dispatch(msg_create, &request), core::res_ok) << descriptor;
  return request.object;
}

bool is_found(h_obj_man& manager, const std::string& text) { return manager.find_object(text, nullptr) == core::res_ok; }

// What a call threw: the code of an engine error, or -1 for nothing.
template <typename call>
int code_thrown(call&& operation) {
  try {
    operation();
  } catch (const errors::h_except& e) {
    return e.code;
  }
  return -1;
}

// A t_result from object_removed refuses the removal and an engine error from it passes through
// before anything else is done: either way the object stays where it is. An object whose
// destructor throws is gone, and has left every group when the error reaches the caller.
TEST(RemovalThatThrows, NoticeKeepsTheObjectAndADestructorsErrorPassesOnOnceItIsGone) {
  struct row {
    const char* descriptor;
    int code;               // of the engine error passed on, or -1
    core::t_result result;  // of the removal when nothing is passed on
    bool kept;              // the object lives on
  };
  for (const row& r : {row{"i_removal_throws:x,g", 5, core::res_ok, true},
                       row{"i_destructor_throws:x,g", 6, core::res_ok, false},
                       row{"i_removal_result:x,g", -1, core::res_stop, true}}) {
    workspace ws;
    ws.place_fixture("fixture_hostile", "bin/hostile.dll");
    h_obj_man manager("", "bin");
    h_object* object = create(manager, r.descriptor);
    core::t_result result = core::res_ok;
    EXPECT_EQ(code_thrown([&] { result = manager.remove_from_group(object, nullptr); }), r.code) << r.descriptor;
    EXPECT_EQ(result, r.result) << r.descriptor;
    EXPECT_EQ(is_found(manager, r.descriptor), r.kept) << r.descriptor;
    t_string_list in_g;
    manager.list_group_objects(in_g, "g");
    EXPECT_EQ(in_g.size(), r.kept ? 1u : 0u) << r.descriptor;
    EXPECT_EQ(ws.log_of("destroy").size(), r.kept ? 0u : 1u) << r.descriptor;
  }
}

// A manager that replaces nothing: its cascade goes through the service table.
class table_manager : public h_obj_man {
public:
  using h_obj_man::h_obj_man;
};

// An error that passes through ends the holder's removal where it stands: what was destroyed is
// gone, the rest stays in its groups, and a later removal goes on from there.
TEST(RemovalThatThrows, CascadeStopsAtAnErrorThatPassesThrough) {
  for (const bool through_table : {false, true}) {
    SCOPED_TRACE(through_table ? "through the table" : "own services");
    workspace ws;
    ws.place_fixture("fixture_hostile", "bin/hostile.dll");
    std::unique_ptr<h_obj_man> owned =
        through_table ? std::make_unique<table_manager>("", "bin") : std::make_unique<h_obj_man>("", "bin");
    h_obj_man& manager = *owned;
    h_object* holder = create(manager, "i_link:holder");
    for (const char* descriptor : {"i_removal_throws:x", "i_destructor_throws:x", "i_link:plain"})
      create(manager, descriptor, holder);
    ws.clear_log();
    const auto left = [&](const std::string& group) {
      t_string_list names;
      manager.list_group_objects(names, group);
      return names;
    };
    EXPECT_EQ(code_thrown([&] { manager.remove_from_group(holder, nullptr); }), 6);
    EXPECT_EQ(ws.log(), std::vector<std::string>{"destroy hostile i_destructor_throws:x"});
    EXPECT_EQ(left("all"), (t_string_list{"i_link:holder", "i_link:plain", "i_removal_throws:x"}));
    EXPECT_EQ(left("i_link:holder"), (t_string_list{"i_link:plain", "i_removal_throws:x"}));

    EXPECT_EQ(code_thrown([&] { manager.remove_from_group(holder, nullptr); }), 5);
    EXPECT_EQ(ws.log(), (std::vector<std::string>{"destroy hostile i_destructor_throws:x", "destroy hostile i_link:plain",
                                                  "object_removed hostile i_removal_throws"}));
    EXPECT_EQ(left("all"), (t_string_list{"i_link:holder", "i_removal_throws:x"}));
    EXPECT_EQ(left("i_link:holder"), t_string_list{"i_removal_throws:x"});
  }
}

TEST(Shutdown, UnloadsEveryModuleAndThenThrowsTheFirstError) {
  workspace ws;
  ws.place_fixture("fixture_hostile", "bin/hostile.dll");
  ws.place_fixture("fixture_alpha", "bin/alpha.dll");
  h_obj_man manager("", "bin");
  for (const char* descriptor : {"i_removal_throws:x", "i_destructor_throws:x", "i_alpha:a"}) create(manager, descriptor);
  try {
    manager.shutdown();
    ADD_FAILURE() << "nothing thrown";
  } catch (const errors::h_except& e) {
    // Made in the core: it is whole although the module that threw it is gone.
    EXPECT_EQ(e.code, 6);
    EXPECT_EQ(e.text, "destructor");
    const auto log = ws.log();
    EXPECT_EQ(ws.log_of("destroy").size(), 3u);
    EXPECT_EQ(ws.log_of("unload").size(), 2u);
    const auto first_unload =
        std::find_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("unload", 0) == 0; });
    EXPECT_TRUE(std::none_of(first_unload, log.end(), [](const std::string& line) { return line.rfind("destroy", 0) == 0; }));
  }
  EXPECT_TRUE(manager.module_table().empty());
  EXPECT_TRUE(manager.group_table().empty());
  // A second shutdown has nothing left to do: it neither throws the first one's error again nor
  // reaches any module code.
  const size_t lines = ws.log().size();
  EXPECT_NO_THROW(manager.shutdown());
  EXPECT_EQ(ws.log().size(), lines);
}

// A library's static destructor that asks for a module or an object while the modules are being
// unloaded is refused, at the shutdown and at a failed start alike: nothing is made for a library
// that is going, nothing is loaded into a table that is being emptied.
TEST(UnloadingModules, RefuseWhatWouldLoadAModuleOrMakeAnObject) {
  using namespace cache_bytes;
  for (const bool start_fails : {false, true}) {
    workspace ws;
    ws.place_fixture("fixture_late_creator", "bin/keeper.dll");  // asked first, in module-name order
    ws.place_fixture("fixture_alpha", "bin/zeta.dll");
    ws.place_fixture("fixture_beta", "spare/late.dll");
    ws.write("late.prca", header(1) + item("") + block("i_alpha:late_cache", "", 0));
    if (start_fails) {
      EXPECT_THROW(h_obj_man("i_throws_except:x", "bin"), errors::h_except);
    } else {
      h_obj_man manager("i_alpha:main", "bin");
      ASSERT_NE(manager.main_object(), nullptr);
      EXPECT_NO_THROW(manager.shutdown());
    }
    EXPECT_EQ(ws.log_of("late"),
              (std::vector<std::string>{"late create 1", "late load 1", "late deps 1", "late cache 1"}))
        << start_fails;
    EXPECT_TRUE(ws.log_of("create alpha i_alpha:late").empty()) << start_fails;
    EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload alpha"}) << "beta never loaded: " << start_fails;
  }
}

TEST(Shutdown, DestructorSwallowsWhatAShutdownNotAskedForThrows) {
  workspace ws;
  ws.place_fixture("fixture_hostile", "bin/hostile.dll");
  {
    h_obj_man manager("", "bin");
    create(manager, "i_removal_throws:x");
  }
  EXPECT_EQ(ws.log_of("destroy"), std::vector<std::string>{"destroy hostile i_removal_throws:x"});
  EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload hostile"});
}

// Whatever GetFactory throws is caught in the core after its library has gone.
TEST(GetFactoryThatThrows, ErrorEndsTheStartAndOutlivesTheLibrary) {
  struct row {
    const char* module;
    int code;  // -1: not an engine error
  };
  for (const row& r : {row{"except", 12}, row{"subclass", 13}, row{"own", -1}}) {
    workspace ws;
    ws.place_fixture(std::string("fixture_factory_throws_") + r.module, "bin/thrower.dll");
    ws.place_fixture("fixture_alpha", "bin/zeta.dll");
    bool caught = false;
    try {
      h_obj_man manager("i_alpha:a", "bin");
    } catch (const errors::h_except& e) {
      caught = true;
      EXPECT_EQ(e.code, r.code) << r.module;
    } catch (const std::exception& e) {
      caught = true;
      EXPECT_EQ(r.code, -1) << r.module << ": " << e.what();
    }
    EXPECT_TRUE(caught) << r.module;
    const auto log = ws.log();
    const auto unloaded = std::find(log.begin(), log.end(), std::string("unload factory_throws_") + r.module);
    EXPECT_NE(unloaded, log.end()) << r.module;
    if (std::string(r.module) == "subclass") {
      // The module's exception object went while its library was still there.
      EXPECT_NE(std::find(log.begin(), unloaded, "module_error gone"), unloaded);
    }
    EXPECT_TRUE(ws.log_of("create").empty()) << "the start ended in the scan: " << r.module;
  }
}

TEST(GetFactoryThatThrows, ResultRefusesTheModuleAndTheScanGoesOn) {
  workspace ws;
  ws.place_fixture("fixture_factory_throws_result", "bin/thrower.dll");
  ws.place_fixture("fixture_alpha", "bin/zeta.dll");
  h_obj_man manager("i_alpha:a", "bin");
  ASSERT_EQ(manager.module_table().size(), 1u);
  EXPECT_EQ(manager.module_table().begin()->first, "zeta");
  EXPECT_NE(manager.main_object(), nullptr);
  EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload factory_throws_result"});
}

}  // namespace
