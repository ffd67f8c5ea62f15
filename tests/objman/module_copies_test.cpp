// Modules run from the engine's own copies: the module's file can be written over, truncated or
// replaced by garbage while the engine runs; the copies go with the engine, and those of engines
// that died go at the next start. With the setting that loads modules in place, a file written
// over is told apart and not reloaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "manager_steps.h"
#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "platform/platform.h"
#include "support/environment.h"
#include "versioned_fixture.h"
#include "workspace.h"

namespace {

namespace fs = std::filesystem;

bool same_file(const fs::path& a, const fs::path& b) {
  platform::t_file_identity one, other;
  return platform::file_identity(a.string(), one) && platform::file_identity(b.string(), other) && one == other;
}

class ModuleCopies : public testing::Test {
protected:
  workspace ws;
  // The copies of this test's engines, where no other test's engine puts any: the user's own
  // folder, which is the run-time folder on POSIX and the temporary folder on Windows.
  test_support::t_environment_variable runtime{"XDG_RUNTIME_DIR", (ws.path() / "tmp").string().c_str()};
  test_support::t_environment_variable tmp{"TMP", (ws.path() / "tmp").string().c_str()};
  test_support::t_environment_variable temp{"TEMP", (ws.path() / "tmp").string().c_str()};
  std::unique_ptr<h_obj_man> manager;

  ModuleCopies() {
    fs::create_directories(ws.path() / "tmp");
    fs::permissions(ws.path() / "tmp", fs::perms::owner_all);  // a run-time folder is the user's alone
  }

  void start() { manager = std::make_unique<h_obj_man>("i_versioned:main", "bin"); }

  void write_over(const std::string& content) {
    std::ofstream out(ws.path() / "bin/versioned.dll", std::ios::binary | std::ios::trunc);
    out << content;
    ASSERT_TRUE(out.flush());
  }
  static std::string fixture_bytes(const std::string& fixture) {
    std::ifstream in(fs::path(VEK_FIXTURE_DIR) / (fixture + ".dll"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path mapped(const std::string& module) const {
    return platform::library_file(manager->module_table().at(module).library);
  }
  h_msg_modules listing() const {
    h_msg_modules answer;
    EXPECT_EQ(manager->dispatch(msg_list_modules, &answer), core::res_ok);
    return answer;
  }
  bool changed(const std::string& module) const {
    for (const t_module_info& info : listing().modules)
      if (info.name == module) return info.changed;
    ADD_FAILURE() << "no module " << module;
    return false;
  }
  core::t_result reload(h_msg_reload& answer) { return manager->dispatch(msg_reload_module, &answer); }
  t_versioned state_of(const std::string& name) {
    t_versioned state;
    h_object* found = nullptr;
    manager->find_object(name, &found);
    EXPECT_NE(found, nullptr) << name;
    if (found != nullptr) found->dispatch(msg_versioned_get, &state);
    return state;
  }
};

TEST_F(ModuleCopies, TheModuleFileCanBeWrittenOverTruncatedOrGarbledWhileItsCopyRuns) {
  ws.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  start();
  h_object* const a = create_expecting_ok(*manager, "i_versioned:a");
  ASSERT_NE(a, nullptr);
  t_versioned set{0, 7, "Ann"};
  a->dispatch(msg_versioned_set, &set);
  const fs::path first_copy = mapped("versioned");
  EXPECT_EQ(first_copy.filename(), "versioned.dll") << "a copy keeps its file's name";
  EXPECT_FALSE(same_file(first_copy, ws.path() / "bin/versioned.dll")) << first_copy;

  struct t_row {
    const char* what;
    std::string content;
    core::t_result reload;
  };
  const t_row rows[] = {{"truncated", "", core::res_not_found},
                        {"garbage", std::string(4096, '\x5a'), core::res_not_found},
                        {"a new build written in place", fixture_bytes("fixture_versioned_2"), core::res_ok}};
  for (const t_row& row : rows) {
    write_over(row.content);
    EXPECT_TRUE(changed("versioned")) << row.what;
    EXPECT_EQ(state_of("i_versioned:a").count, 7u) << row.what << ": the running code is the copy's";
    h_msg_reload answer("versioned");
    EXPECT_EQ(reload(answer), row.reload) << row.what << ": " << answer.reason;
    EXPECT_EQ(state_of("i_versioned:a").label, "Ann") << row.what;
  }
  EXPECT_EQ(state_of("i_versioned:a").version, 2u);
  const fs::path second_copy = mapped("versioned");
  EXPECT_TRUE(fs::exists(second_copy)) << second_copy;
  EXPECT_FALSE(fs::exists(first_copy)) << "the replaced library's copy is removed";

  manager->shutdown();
  EXPECT_FALSE(fs::exists(second_copy.parent_path().parent_path())) << "the copies go at shutdown";
  EXPECT_TRUE(fs::is_empty(ws.path() / "tmp"));
}

TEST_F(ModuleCopies, AModuleFindsTheLibrariesBesideItsOwnFile) {
  ws.place_fixture("fixture_companion_user", "bin/companion_user.dll");
  const fs::path companion = VEK_COMPANION_LIBRARY;
  fs::copy_file(companion, ws.path() / "bin" / companion.filename());
  start();
  EXPECT_EQ(manager->module_table().count("companion_user"), 1u);
  EXPECT_EQ(ws.log_of("companion"), std::vector<std::string>{"companion 42"});
  EXPECT_FALSE(same_file(mapped("companion_user"), ws.path() / "bin/companion_user.dll"));
}

// In place the module's own file is the mapped one; a new file put in its place reloads. (Windows
// lets nobody write over a file that is loaded; the POSIX tests write over one.)
TEST_F(ModuleCopies, InPlaceTheModulesOwnFileIsLoadedAndANewFileInItsPlaceReloads) {
  test_support::t_environment_variable in_place("VEK1_MODULES_IN_PLACE", "1");
  ws.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  start();
  EXPECT_TRUE(same_file(mapped("versioned"), ws.path() / "bin/versioned.dll"));
  create_expecting_ok(*manager, "i_versioned:a");
  fs::rename(ws.path() / "bin/versioned.dll", ws.path() / "versioned.old");
  ws.place_fixture("fixture_versioned_2", "bin/versioned.dll");
  EXPECT_TRUE(listing().rewritten.empty());
  EXPECT_TRUE(changed("versioned"));
  h_msg_reload answer("versioned");
  EXPECT_EQ(reload(answer), core::res_ok) << answer.reason;
  EXPECT_EQ(state_of("i_versioned:a").version, 2u);
}

TEST_F(ModuleCopies, RefusedFilesAreListedWithWhyAndNothingIsPrintedUnasked) {
  ws.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  ws.place_fixture("fixture_other_sdk", "bin/later.dll");
  ws.place_fixture("fixture_no_export", "bin/bare.dll");
  ws.write("bin/text.dll", "not a library");
  testing::internal::CaptureStderr();
  start();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ws.place_fixture("fixture_versioned_2", "spare/versioned.dll");
  h_msg_module again("versioned", "spare\\versioned.dll", manager.get());
  EXPECT_EQ(manager->dispatch(msg_load_module, &again), core::res_failed);

  const auto shown = [](const char* engine_path) { return platform::file_system_path(engine_path); };
  const std::vector<std::pair<std::string, std::string>> expected = {
      {shown("bin\\bare.dll"), "no GetFactory"},
      {shown("bin\\later.dll"), "built for SDK layout 1000"},
      {shown("bin\\text.dll"), "not a library"},
      {shown("spare\\versioned.dll"), "a module named versioned is loaded"}};
  const h_msg_modules answer = listing();
  ASSERT_EQ(answer.refused.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(answer.refused[i].file, expected[i].first);
    EXPECT_EQ(answer.refused[i].reason.rfind(expected[i].second, 0), 0u) << answer.refused[i].reason;
  }
  // A record from before the listing had refusals gets none, and nothing past its end is written.
  struct t_older : h_msg {
    t_older() : h_msg(nullptr, sizeof(t_older)) {}
    std::vector<t_module_info> modules;
  };
  t_older older;
  EXPECT_EQ(manager->dispatch(msg_list_modules, &older), core::res_ok);
  EXPECT_EQ(older.modules.size(), 1u);
}

// Copies folders as engines leave them: a folder is removed at the next start only when it is a
// folder of this user's whose mark no process holds.
TEST_F(ModuleCopies, TheStartRemovesTheCopiesOfEnginesThatAreGoneAndNoOthers) {
  const fs::path tmp_folder = ws.path() / "tmp";
  const auto made = [&](const char* name, bool marked, bool held, platform::h_folder_mark& mark) {
    const fs::path folder = tmp_folder / name;
    EXPECT_TRUE(platform::make_private_folder(folder.string()));
    std::ofstream(folder / "versioned.dll") << "a copy";
    if (marked) {
      EXPECT_TRUE(mark.hold(folder.string()));
    }
    if (!held) mark.release();
    return folder;
  };
  platform::h_folder_mark dead, live, unmarked, not_ours;
  const fs::path gone = made("vek1-modules-1", true, false, dead);
  const fs::path running = made("vek1-modules-2", true, true, live);
  const fs::path making = made("vek1-modules-3", false, false, unmarked);
  const fs::path other = made("other-1", true, false, not_ours);
  ws.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  start();
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_TRUE(fs::exists(running / "versioned.dll"));
  EXPECT_TRUE(fs::exists(making / "versioned.dll"));
  EXPECT_TRUE(fs::exists(other / "versioned.dll"));
  EXPECT_TRUE(fs::exists(mapped("versioned"))) << "its own";
}

}  // namespace
