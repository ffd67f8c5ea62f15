#include <algorithm>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/layout_version.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "platform/platform.h"
#include "support/environment.h"
#include "workspace.h"

namespace {

// An engine path as the trace shows it: in the platform's form.
std::string shown(const std::string& engine_path) { return platform::file_system_path(engine_path); }

std::vector<std::string> module_names(const h_obj_man& manager) {
  std::vector<std::string> names;
  for (const auto& [name, module] : manager.module_table()) names.push_back(name);
  return names;
}

TEST(ModuleScan, EntersEachFileUnderItsNameCutAtTheFirstDot) {
  workspace ws;
  // Placed before alpha, so the expected order cannot come from the order of placing. The first
  // dot cuts "beta.x86.dll" to "beta", not "beta.x86".
  ws.place_fixture("fixture_beta", "mods/beta.x86.dll");
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  h_obj_man manager("", "mods");
  EXPECT_EQ(module_names(manager), (std::vector<std::string>{"alpha", "beta"}));
}

// Which file comes later is the listing's order; Windows gives the file system's.
TEST(ModuleScan, LaterFileOfTheSameNameReplacesAndUnloadsTheEarlier) {
  workspace ws;
  // Both file names cut to "dup", so they compete for one entry whichever the scan meets first.
  ws.place_fixture("fixture_dup_one", "mods/dup.one.dll");
  ws.place_fixture("fixture_dup_two", "mods/dup.two.dll");
  std::string replaced;
  {
    // The inner scope ends the manager's life before the last checks, which count the unload of
    // the library it kept.
    h_obj_man manager("i_dup:x", "mods");
    EXPECT_EQ(module_names(manager), std::vector<std::string>{"dup"});
    const auto unloaded = ws.log_of("unload");
    // Must stop the test on failure, since the next step reads the first element.
    ASSERT_EQ(unloaded.size(), 1u);
    // Drops the seven characters of "unload ", so "unload dup_one" leaves "dup_one" and the
    // survivor must be "dup_two".
    replaced = unloaded[0].substr(std::string("unload ").size());
    const std::string kept = replaced == "dup_one" ? "dup_two" : "dup_one";
    EXPECT_EQ(ws.log_of("create"), std::vector<std::string>{"create " + kept + " i_dup:x"});
  }
  // With the manager gone the kept library is unloaded too, which makes two lines, and the
  // replaced one still comes first.
  EXPECT_EQ(ws.log_of("unload").size(), 2u);
  EXPECT_EQ(ws.log_of("unload")[0], "unload " + replaced);
}

TEST(ModuleScan, RefusedFilesLeaveNoEntryAndNoLoadedLibrary) {
  workspace ws;
  ws.place_fixture("fixture_no_export", "mods/noexport.dll");
  ws.place_fixture("fixture_null_factory", "mods/nullfactory.dll");
  ws.write("mods/text.dll", "not a library");
  ws.write("mods/.dll", "not a library either");
  h_obj_man manager("", "mods");
  EXPECT_TRUE(manager.module_table().empty());
  // Both libraries were unloaded again during the scan.
  EXPECT_EQ(ws.log_of("unload").size(), 2u);
}

// Backups named like a module beside it: only a name that matches "*.dll" whole is a module file,
// so a backup of a module never replaces it.
TEST(ModuleScan, LoadsOnlyNamesThatMatchWhole) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  for (const char* backup : {"mods/alpha.dll_old", "mods/x.dllx", "mods/h3.dll~", "mods/alpha.dll.bak"})
    ws.place_fixture("fixture_beta", backup);
  h_obj_man manager("i_alpha:main", "mods");
  EXPECT_EQ(module_names(manager), std::vector<std::string>{"alpha"});
  EXPECT_NE(manager.main_object(), nullptr) << "the module is alpha itself";
  EXPECT_TRUE(ws.log_of("unload").empty()) << "no backup was loaded";
}

TEST(ModuleScan, EntersOnlySubFoldersWhoseNameMatches) {
  workspace ws;
  // The file itself matches, but its folder "extra" does not match "*.dll", so beta is never
  // reached; "extra.dll" does match and is searched.
  ws.place_fixture("fixture_beta", "mods/extra/beta.dll");
  ws.place_fixture("fixture_alpha", "mods/extra.dll/alpha.dll");
  h_obj_man manager("", "mods");
  EXPECT_EQ(module_names(manager), std::vector<std::string>{"alpha"});
}

TEST(ModuleScan, FolderFormsListTheSameFiles) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  ws.place_fixture("fixture_beta", "mods/sub.dll/beta.dll");
  // No separator, a trailing backslash and a trailing slash must all reach the same folder, sub
  // folder included.
  for (const char* folder : {"mods", "mods\\", "mods/"}) {
    h_obj_man manager("", folder);
    EXPECT_EQ(module_names(manager), (std::vector<std::string>{"alpha", "beta"})) << folder;
  }
}

// A stand-in target that records the load requests of a scan and accepts every other one.
class load_recorder : public h_object {
public:
  std::vector<std::pair<std::string, std::string>> seen;  // name, path
  load_recorder() : h_object(nullptr, "i_test:recorder", 0) {
    const t_handler_row row{msg_load_module, record, false};
    register_handlers(&row, 1);
  }
  // Static because a handler row takes a plain function; the object arrives as self and is cast
  // back to the recorder, so the handler must be registered on a load_recorder only.
  static core::t_result record(h_object* self, void* arg) {
    auto& recorder = *static_cast<load_recorder*>(self);
    const auto& request = *static_cast<const h_msg_module*>(arg);
    recorder.seen.emplace_back(request.name, request.path);
    // The size is read after the request was added, so the first and third requests succeed and
    // the second fails.
    return recorder.seen.size() % 2 == 1 ? core::res_ok : core::res_failed;
  }
};

TEST(ModuleScan, SendsNameAndBackslashPathAndCountsAcceptedFiles) {
  workspace ws;
  // Empty files are enough here: the scan only sends requests, and this target records them
  // without loading anything.
  ws.write("bin/net.dll", "");
  ws.write("bin/a.b.dll", "");
  ws.write("bin/readme.txt", "");
  ws.write("bin/deep.dll/x.dll", "");
  load_recorder target;
  // Three files match and the second request is refused, so the count is 2 although three requests
  // were sent; readme.txt is never offered.
  EXPECT_EQ(h_obj_man::scan_modules("bin", "*.dll", &target, true), 2);
  // The listing order is not fixed, so the requests are sorted before they are compared.
  std::sort(target.seen.begin(), target.seen.end());
  EXPECT_EQ(target.seen, (std::vector<std::pair<std::string, std::string>>{
                             {"a", "bin\\a.b.dll"}, {"net", "bin\\net.dll"}, {"x", "bin\\deep.dll\\x.dll"}}));
  // Also restarts the alternation, which goes by the size of the list: of the next two requests
  // the first is accepted.
  target.seen.clear();
  // Without sub folders deep.dll is skipped, leaving a.b.dll and net.dll: two requests, one
  // accepted.
  EXPECT_EQ(h_obj_man::scan_modules("bin", "*.dll", &target, false), 1);
  EXPECT_EQ(target.seen.size(), 2u);
  // A folder that does not exist counts as one with no files.
  EXPECT_EQ(h_obj_man::scan_modules("missing", "*.dll", &target, true), 0);
}

TEST(ModuleTable, ListsOfferedNamesInModuleOrderAfterExistingOnes) {
  workspace ws;
  ws.place_fixture("fixture_beta", "mods/beta.dll");
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  h_obj_man manager("", "mods");
  t_string_list names{"kept"};
  manager.list_offered_names(names);
  EXPECT_EQ(names, (t_string_list{"kept", "alpha_offer0", "alpha_offer2", "beta_offer0", "beta_offer2"}));

  // A manager whose folder is missing has no modules and must leave the caller's list as it was.
  h_obj_man empty("", "nothing_here");
  t_string_list none{"kept"};
  empty.list_offered_names(none);
  EXPECT_EQ(none, t_string_list{"kept"});
}

// A factory linked into the program that makes what the fixture alpha makes.
class linked_runner final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_runner") return nullptr;
    return new h_object(request->owner, interface_name + ":" + request->name, 0);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_runner" ? 1 : 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

// A host that scans a folder and links a factory under a name the scan loaded: the linked factory
// is that module, whole. The listing names no file for it, and a reload, which loads a module's
// file again, is refused instead of putting the scanned library back in the linked factory's place.
TEST(ModuleTable, AFactoryLinkedUnderAScannedNameReplacesTheWholeEntry) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  linked_runner linked;
  const std::string mods = "mods";
  h_obj_man::t_hosted hosted;
  hosted.module_folder = &mods;
  hosted.linked = {{"alpha", &linked}};
  h_obj_man manager("i_runner:ok", hosted);
  EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload alpha"}) << "the scanned library went";
  ASSERT_NE(manager.main_object(), nullptr);
  EXPECT_EQ(ws.log_of("create"), std::vector<std::string>{}) << "made by the linked factory";

  h_msg_modules listing;
  ASSERT_EQ(manager.dispatch(msg_list_modules, &listing), core::res_ok);
  ASSERT_EQ(listing.modules.size(), 1u);
  EXPECT_EQ(listing.modules[0].name, "alpha");
  EXPECT_EQ(listing.modules[0].file, "") << "no file is the linked factory's";

  h_msg_reload request("alpha");
  EXPECT_EQ(manager.dispatch(msg_reload_module, &request), core::res_failed);
  EXPECT_EQ(request.reason, "the module was not loaded from a file");
  EXPECT_EQ(manager.module_table().at("alpha").factory, &linked);
  EXPECT_EQ(manager.main_object()->name, "i_runner:ok");
}

// Message 0 sent once the manager runs, as a module may send it.
class LoadAfterStart : public testing::Test {
protected:
  workspace ws;

  static core::t_result load(h_obj_man& manager, const std::string& name, const std::string& path) {
    h_msg_module record(name, path, &manager);
    return manager.dispatch(msg_load_module, &record);
  }
  // The trace of one message 0.
  static std::string traced_load(h_obj_man& manager, const std::string& name, const std::string& path,
                                 core::t_result& result) {
    // Tracing is switched on before the load and the capture surrounds only the load, so the text
    // returned holds nothing from the manager's construction.
    test_support::t_environment_variable asked("VEK1_TRACE", "1");
    testing::internal::CaptureStderr();
    result = load(manager, name, path);
    return testing::internal::GetCapturedStderr();
  }
  static core::t_result create(h_obj_man& manager, const std::string& descriptor) {
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    return manager.dispatch(msg_create, &request);
  }
};

TEST_F(LoadAfterStart, RefusesANameAlreadyLoadedAndLoadsANewOne) {
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  ws.place_fixture("fixture_beta", "spare/alpha.dll");  // another library under a loaded name
  ws.place_fixture("fixture_beta", "spare/beta.x86.dll");
  h_obj_man manager("i_alpha:main", "mods");
  ASSERT_NE(manager.main_object(), nullptr);
  const i_factory* const alpha = manager.module_table().at("alpha").factory;

  core::t_result result = core::res_ok;
  const std::string trace = traced_load(manager, "alpha", "spare\\alpha.dll", result);
  EXPECT_EQ(result, core::res_failed);
  EXPECT_NE(trace.find("vek1: module " + shown("spare\\alpha.dll") + ": refused: a module named alpha is loaded"), std::string::npos)
      << trace;
  EXPECT_EQ(module_names(manager), std::vector<std::string>{"alpha"});
  EXPECT_EQ(manager.module_table().at("alpha").factory, alpha);
  EXPECT_TRUE(ws.log_of("unload").empty()) << "nothing loaded, nothing unloaded";
  // The earlier module goes on: its object is there and it makes more.
  h_object* found = nullptr;
  EXPECT_EQ(manager.find_object("i_alpha:main", &found), core::res_ok);
  EXPECT_EQ(found, manager.main_object());
  EXPECT_EQ(create(manager, "i_alpha:second"), core::res_ok);
  EXPECT_EQ(ws.log_of("create alpha i_alpha:second").size(), 1u);

  EXPECT_EQ(load(manager, "beta", "spare\\beta.x86.dll"), core::res_ok);
  EXPECT_EQ(module_names(manager), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_EQ(create(manager, "i_beta:b"), core::res_ok);
  EXPECT_EQ(ws.log_of("create beta i_beta:b").size(), 1u);
  EXPECT_EQ(load(manager, "beta", "spare\\beta.x86.dll"), core::res_failed) << "loaded by message 0 is loaded too";
  EXPECT_TRUE(ws.log_of("unload").empty());
}

// What the scan would not offer the loader, message 0 refuses too, before the loader sees it, and
// as such also under a name already loaded.
TEST_F(LoadAfterStart, RefusesWhatIsNoRegularFile) {
  std::filesystem::create_directories(ws.path() / "spare" / "folder.dll");
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  h_obj_man manager("", "mods");
  for (const char* name : {"x", "alpha"}) {
    for (const char* path : {"spare\\folder.dll", "spare\\missing.dll"}) {
      core::t_result result = core::res_ok;
      const std::string trace = traced_load(manager, name, path, result);
      EXPECT_EQ(result, core::res_not_found) << name << " " << path;
      EXPECT_EQ(trace, "vek1: module " + shown(path) + ": refused: not a regular file\n") << path;
      EXPECT_EQ(module_names(manager), std::vector<std::string>{"alpha"}) << path;
    }
  }
}

TEST(ModuleTrace, ReportsEachFileOnlyWhenAsked) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  ws.place_fixture("fixture_alpha", "mods/alpha.copy.dll");
  ws.place_fixture("fixture_no_export", "mods/bare.dll");
  ws.write("mods/text.dll", "not a library");

  testing::internal::CaptureStderr();
  { h_obj_man quiet("", "mods"); }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  std::string trace;
  {
    test_support::t_environment_variable asked("VEK1_TRACE", "1");
    testing::internal::CaptureStderr();
    { h_obj_man traced("", "mods"); }
    trace = testing::internal::GetCapturedStderr();
  }
  // One of the two files of the same name comes first in the listing and the other replaces it.
  const bool copy_first = trace.find(shown("mods\\alpha.copy.dll") + ": loaded as alpha") != std::string::npos;
  EXPECT_NE(trace.find(copy_first ? shown("mods\\alpha.dll") + ": replaced an earlier alpha"
                                   : shown("mods\\alpha.copy.dll") + ": replaced an earlier alpha"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(copy_first ? "alpha.copy.dll: loaded as alpha" : "alpha.dll: loaded as alpha"), std::string::npos)
      << trace;
  EXPECT_NE(trace.find(shown("mods\\bare.dll") + ": refused: no GetFactory"), std::string::npos) << trace;
  EXPECT_NE(trace.find(shown("mods\\text.dll") + ": refused: not a library ("), std::string::npos) << trace;
}

// The SDK's stamp is read before any call into the module: a module built against another layout
// is refused and named, one without a stamp loads as any module written from the contract does.
TEST(ModuleStamp, RefusesAnotherLayoutAndLoadsAnUnstampedModule) {
  workspace ws;
  ws.place_fixture("fixture_other_sdk", "mods/later.dll");
  ws.place_fixture("fixture_unstamped", "mods/plain.dll");
  ws.place_fixture("fixture_alpha", "mods/stamped.dll");
  std::string trace;
  {
    test_support::t_environment_variable asked("VEK1_TRACE", "1");
    testing::internal::CaptureStderr();
    h_obj_man manager("i_plain:main", "mods");
    trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(module_names(manager), (std::vector<std::string>{"plain", "stamped"}));
    EXPECT_NE(manager.main_object(), nullptr) << "the unstamped module makes its objects";
    h_msg_create request("i_other:x", nullptr, nullptr, false, 0);
    EXPECT_EQ(manager.dispatch(msg_create, &request), core::res_not_found);
  }
  EXPECT_NE(trace.find("vek1: module " + shown("mods\\later.dll") + ": refused: built for SDK layout 1000, the engine's is " +
                       std::to_string(vek_layout_version) + "\n"),
            std::string::npos)
      << trace;
  EXPECT_NE(trace.find(shown("mods\\plain.dll") + ": loaded as plain"), std::string::npos) << trace;
  EXPECT_NE(trace.find(shown("mods\\stamped.dll") + ": loaded as stamped"), std::string::npos) << trace;
  EXPECT_EQ(ws.log_of("unload other_sdk").size(), 1u) << "the refused library was unloaded at once";
  EXPECT_EQ(ws.log_of("get_factory"), (std::vector<std::string>{"get_factory unstamped", "get_factory alpha"}))
      << "the refused module was called";
}

}  // namespace
