// The test host: a real manager over fixture modules, loaded from a folder, from files or linked
// into this program, without the engine's process around it; it destroys everything at its end.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/h_host.h"
#include "object/h_msg.h"
#include "object/i_factory.h"
#include "versioned_fixture.h"
#include "workspace.h"

namespace {

constexpr int32_t msg_counter_read = 100;  // the template counter's own message

// True when no fixture object was destroyed after the first module was unloaded.
bool every_destroy_before_any_unload(const std::vector<std::string>& log) {
  // Passing 0 as the search position makes rfind a prefix test: "unload alpha" matches, while "run
  // alpha unload" would not. In a log without an unload line the range below is empty and the
  // answer is true, so a caller has to check separately that modules were unloaded.
  const auto first_unload =
      std::find_if(log.begin(), log.end(), [](const std::string& line) { return line.rfind("unload", 0) == 0; });
  return std::none_of(first_unload, log.end(), [](const std::string& line) { return line.rfind("destroy", 0) == 0; });
}

TEST(Host, OverAFolderLoadsItAsTheEngineDoesWithoutBuildFile) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  ws.place_fixture("fixture_beta", "mods/extra.dll/beta.dll");  // a sub-folder the scan enters
  ws.place_fixture("fixture_dup_one", "mods/extra/dup.dll");    // one it does not
  h_host host = h_host::over_folder(ws / "mods", "i_runner:ok");
  // The vector comparison fixes the order as well as the contents. The names come without their
  // .dll ending, and a "dup" in the list would mean that mods/extra had been scanned.
  EXPECT_EQ(host.module_names(), (std::vector<std::string>{"alpha", "beta"}));
  // Without an argument, run takes the main object named when the host was made. The fixture logs
  // the call and answers res_ok for the name part "ok", so the log line below proves that its
  // handler was reached.
  EXPECT_EQ(host.run(), core::res_ok);
  EXPECT_EQ(ws.log_of("run"), std::vector<std::string>{"run alpha i_runner:ok"});
  EXPECT_FALSE(ws.has("build.txt"));
}

TEST(Host, RunWithoutMainObjectFailsAsTheEngineDoes) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  h_host host = h_host::over_folder(ws / "mods");
  try {
    host.run();
    // Reached when run returns normally. An exception of another type passes the catch below and
    // is reported by the test framework as a failure.
    ADD_FAILURE() << "ran without a main object";
  } catch (const errors::h_except_object& error) {
    EXPECT_EQ(error.code, err_no_object);
  }
}

TEST(Host, OverFilesLoadsEachAndDestroysEveryObjectBeforeAnyModule) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "one/alpha.dll");
  // A second ending before .dll is dropped from the module's name too: beta.x86.dll is listed as
  // "beta".
  ws.place_fixture("fixture_beta", "two/beta.x86.dll");
  std::filesystem::path scratch;
  {
    // The host lives in an inner scope so that its destructor has finished before the log and the
    // scratch folder are examined.
    h_host host = h_host::over_files({ws / "one/alpha.dll", ws / "two/beta.x86.dll"});
    EXPECT_EQ(host.module_names(), (std::vector<std::string>{"alpha", "beta"}));
    ASSERT_NE(host.create("i_alpha:a, squad"), nullptr);
    ASSERT_NE(host.create("i_beta:b"), nullptr);
    // The part after the comma does not take part in the lookup: both spellings must lead to the
    // same object.
    EXPECT_EQ(host.find("i_alpha:a, squad"), host.find("i_alpha:a"));
    // An interface that neither module makes gives null, not an exception.
    EXPECT_EQ(host.create("i_missing:x"), nullptr);
    // kept.txt is never written; its path serves to learn the scratch folder, whose removal is
    // checked after the scope.
    scratch = std::filesystem::path(host.path("kept.txt")).parent_path();
    EXPECT_TRUE(std::filesystem::is_directory(scratch));
    EXPECT_TRUE(ws.log_of("destroy").empty());
  }
  // The two counts come before the order check, which would also hold for a log with no unload
  // line in it.
  EXPECT_EQ(ws.log_of("destroy").size(), 2u);
  EXPECT_EQ(ws.log_of("unload").size(), 2u);
  EXPECT_TRUE(every_destroy_before_any_unload(ws.log()));
  EXPECT_FALSE(std::filesystem::exists(scratch));
  EXPECT_FALSE(ws.has("build.txt"));
}

TEST(Host, OverFilesRefusesAFileThatDoesNotLoadAndUnloadsTheOthers) {
  struct row {
    const char* what;
    const char* fixture;  // placed as bad/<file>, or nothing
    const char* file;
  };
  // Three ways for a file to fail: it is not there, it lacks the entry point, or the entry point
  // yields no factory. A null fixture means that nothing is placed, so the path in that row leads
  // nowhere.
  const row rows[] = {
      {"a missing file", nullptr, "absent.dll"},
      {"a library without GetFactory", "fixture_no_export", "no_export.dll"},
      {"a library whose GetFactory answers null", "fixture_null_factory", "null_factory.dll"},
  };
  // A new workspace per row keeps the log lines of one row from satisfying the checks of the next.
  for (const row& r : rows) {
    workspace ws;
    ws.place_fixture("fixture_alpha", "alpha.dll");
    if (r.fixture != nullptr) ws.place_fixture(r.fixture, std::string("bad/") + r.file);
    // The full path is kept because the error text must contain it, so that a user can tell which
    // of several files was refused.
    const std::string bad = ws / (std::string("bad/") + r.file);
    try {
      h_host host = h_host::over_files({ws / "alpha.dll", bad}, "i_alpha:main");
      ADD_FAILURE() << r.what << " was taken";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(bad), std::string::npos) << r.what << ": " << error.what();
    }
    // The fixture's factory logs "create" before it decides anything. An empty list therefore
    // means that it was not even asked for the main object i_alpha:main, although its own module
    // had loaded.
    EXPECT_TRUE(ws.log_of("create").empty()) << r.what;
    const auto unloaded = ws.log_of("unload");  // the refused library too, when it loaded at all
    EXPECT_NE(std::find(unloaded.begin(), unloaded.end(), "unload alpha"), unloaded.end()) << r.what;
  }
}

// The handler writes the count through the pointer. If the dispatch fails, that is recorded here
// and the caller goes on with whatever the variable holds, initially 0.
uint32_t count_of(h_object* counter) {
  uint32_t count = 0;
  EXPECT_EQ(counter->dispatch(msg_counter_read, &count), core::res_ok);
  return count;
}

// The counter's sources are linked into this program: its factory is entered without a library.
h_host counter_host() { return h_host::over_factories({{"counter", GetFactory()}}); }

TEST(Host, LinkedFactorySavesAndRestoresInTheScratchFolder) {
  h_host host = counter_host();
  EXPECT_EQ(host.module_names(), std::vector<std::string>{"counter"});
  h_object* counter = host.create("i_counter:a, laps");
  ASSERT_NE(counter, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(host.run(counter), core::res_ok);
  const std::string start = "i_counter:a";
  ASSERT_EQ(host.save("saved.prca", &start), core::res_ok);
  EXPECT_TRUE(std::filesystem::is_regular_file(host.path("saved.prca")));

  // Everything is emptied first, so that what find returns after the load can come from the saved
  // file alone. The pointer in counter must not be used from here on.
  host.destroy_all();
  EXPECT_EQ(host.find("i_counter:a"), nullptr);
  std::string start_out;
  ASSERT_EQ(host.load("saved.prca", &start_out, true), core::res_ok);
  EXPECT_EQ(start_out, start);
  // Looked up anew, since the load makes new objects. Its count of 4 is the three runs before the
  // save plus the one made by the load.
  h_object* restored = host.find("i_counter:a, laps");
  ASSERT_NE(restored, nullptr);
  EXPECT_TRUE(restored->linked);
  EXPECT_EQ(count_of(restored), 4u);  // the load ran its start object once more
  EXPECT_EQ(host.destroy(restored), core::res_ok);
  EXPECT_EQ(host.find("i_counter:a"), nullptr);
}

// A reload from another build: refused, the module's file stays what it was; gone ahead, the new
// build is the module's file. A module whose sources the test links has no file to reload.
TEST(Host, ReloadTakesTheNewBuildAsTheModulesFileOnlyWhenItGoesAhead) {
  const auto fixture = [](const char* name) { return (std::filesystem::path(VEK_FIXTURE_DIR) / name).string(); };
  h_host host = h_host::over_files({fixture("fixture_versioned_1.dll")});
  ASSERT_NE(host.create("i_versioned:a"), nullptr);
  // Asks the manager afresh at each call, so the answer follows a reload. The first entry is
  // enough because this host was given one module; an empty list gives an empty string.
  const auto file_of_module = [&host] {
    h_msg_modules listing;
    host.manager().dispatch(msg_list_modules, &listing);
    return listing.modules.empty() ? std::string() : listing.modules.front().file;
  };
  const std::string first = file_of_module();

  h_msg_reload refused("fixture_versioned_1");
  EXPECT_EQ(host.reload(refused, fixture("fixture_versioned_3.dll")), core::res_failed);
  // The count is asserted before front() is used, which needs a non-empty list. The entry names
  // the object that stood in the way of the reload.
  ASSERT_EQ(refused.refused.size(), 1u) << refused.reason;
  EXPECT_EQ(refused.refused.front().name, "i_versioned:a");
  EXPECT_EQ(file_of_module(), first);

  h_msg_reload taken("fixture_versioned_1");
  ASSERT_EQ(host.reload(taken, fixture("fixture_versioned_2.dll")), core::res_ok) << taken.reason;
  EXPECT_EQ(taken.with_state, 1u);
  EXPECT_NE(file_of_module(), first);
  EXPECT_NE(file_of_module().find("fixture_versioned_2"), std::string::npos) << file_of_module();
  // No file is given this time. The module still goes by fixture_versioned_1, although its file
  // has been the second build since the reload above.
  h_msg_reload again("fixture_versioned_1");
  EXPECT_EQ(host.reload(again), core::res_ok) << again.reason;

  // Asked from inside the object's run, without naming itself: the host's run is a step of its own.
  h_object* const a = host.find("i_versioned:a");
  t_versioned_reload from_run{"fixture_versioned_1", false, -1, {}};
  // The outcome of the inner reload is read from from_run.result, not from what run returns. The
  // same address found afterwards shows that the object was not replaced.
  host.run(a, &from_run);
  EXPECT_EQ(from_run.result, core::res_failed);
  EXPECT_EQ(host.find("i_versioned:a"), a);

  h_host linked = counter_host();
  h_msg_reload none("counter");
  EXPECT_EQ(linked.reload(none), core::res_failed);
  EXPECT_FALSE(none.reason.empty());
}

TEST(Host, LoadOfAFileNotInTheScratchFolderFindsNothing) {
  h_host host = counter_host();
  // An acceptable name with no file behind it is an ordinary result code, unlike the names in the
  // next test, which throw.
  EXPECT_EQ(host.load("never_saved.prca"), core::res_not_found);
}

// A misused host says so and touches nothing outside its scratch folder.
TEST(Host, NamesThatLeaveTheScratchFolderAreRefused) {
  workspace ws;
  h_host host = counter_host();
  ASSERT_NE(host.create("i_counter:a"), nullptr);
  const std::string outside = ws / "outside.prca";
  // The names climb out directly or by way of a folder, with either slash; the others are an
  // absolute path, a drive-relative one and an empty name. Both slashes are to be refused on
  // whatever platform the test runs.
  for (const std::string& name : {std::string("../outside.prca"), std::string("..\\outside.prca"), std::string("a/../../outside.prca"),
                                  std::string("a\\..\\..\\x.prca"), outside, std::string("C:outside.prca"), std::string()}) {
    EXPECT_THROW(host.save(name), std::invalid_argument) << name;
    EXPECT_THROW(host.load(name), std::invalid_argument) << name;
  }
  EXPECT_FALSE(std::filesystem::exists(ws / "outside.prca"));
  // The folder above the scratch folder is where "../outside.prca" would land, so it is checked as
  // well as the workspace.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(host.path("x")).parent_path().parent_path() / "outside.prca"));
  // Guards against refusing by the first two characters: ".." leaves the folder only as a whole
  // path component.
  EXPECT_EQ(host.save("..kept.prca"), core::res_ok) << "a name that only begins with dots stays inside";
}

TEST(Host, NullFactoryIsRefusedNamingItsModule) {
  try {
    // A valid factory stands first, so the quoted name in the message has to be that of the null
    // entry and not simply the first module's.
    h_host::over_factories({{"counter", GetFactory()}, {"empty", nullptr}});
    ADD_FAILURE() << "a null factory was taken";
  } catch (const std::invalid_argument& error) {
    EXPECT_NE(std::string(error.what()).find("\"empty\""), std::string::npos) << error.what();
  }
}

// The cleanup changes the permissions of what is in the folder, never of what a link leads to.
TEST(Host, CleanupLeavesWhatLinksLeadToAsItWas) {
  workspace ws;
  ws.write("kept.txt", "outside");
  std::filesystem::create_directory(ws / "kept");
  ws.write("kept/inside.txt", "outside too");
  const auto file_mode = std::filesystem::perms::owner_read | std::filesystem::perms::group_read;
  const auto folder_mode = std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec;
  std::filesystem::permissions(ws / "kept.txt", file_mode);
  {
    h_host host = counter_host();
    const std::filesystem::path scratch = host.path("x");
    // The links need an existing folder to be made in; the call does nothing if it is already
    // there.
    std::filesystem::create_directories(scratch);
    try {
      std::filesystem::create_symlink(ws / "kept.txt", scratch / "file_link");
      std::filesystem::create_directory_symlink(ws / "kept", scratch / "folder_link");
    } catch (const std::filesystem::filesystem_error& error) {
      // GTEST_SKIP returns from the test, so the permission checks below are not run where links
      // cannot be made.
      GTEST_SKIP() << "no symbolic links here: " << error.what();
    }
    // Takes away the owner's write permission just before the host ends, so a cleanup that
    // followed folder_link and changed permissions would show in the mode compared below.
    std::filesystem::permissions(ws / "kept", folder_mode);
  }
  EXPECT_EQ(std::filesystem::status(ws / "kept.txt").permissions(), file_mode);
  EXPECT_EQ(std::filesystem::status(ws / "kept").permissions(), folder_mode);
  // Gives the owner write permission back after the comparison; on POSIX, entries cannot be
  // removed from a folder without it.
  std::filesystem::permissions(ws / "kept", std::filesystem::perms::owner_all);
  EXPECT_EQ(ws.read("kept/inside.txt"), "outside too");
  EXPECT_EQ(ws.read("kept.txt"), "outside");
}

TEST(Host, ShutdownPassesOnTheFirstErrorThatModuleCodeThrew) {
  workspace ws;
  ws.place_fixture("fixture_thrower", "thrower.dll");
  h_host host = h_host::over_files({ws / "thrower.dll"});
  ASSERT_NE(host.create("i_throw_destroy:std"), nullptr);
  try {
    // Called explicitly because a destructor is noexcept by default and could not hand the
    // exception to the test. The empty module list at the end shows that the shutdown was still
    // completed.
    host.shutdown();
    ADD_FAILURE() << "the destructor's error was lost";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "module's std");
  }
  EXPECT_TRUE(host.module_names().empty());
}

TEST(Host, MovedHostKeepsItsObjectsAndAssignedOverShutsDownTheOldOne) {
  workspace ws;
  ws.place_fixture("fixture_alpha", "alpha.dll");
  h_host first = h_host::over_files({ws / "alpha.dll"});
  h_object* kept = first.create("i_alpha:kept");
  const std::filesystem::path scratch = std::filesystem::path(first.path("x")).parent_path();
  h_host moved = std::move(first);
  // The same address, with no destroy line logged, shows that the move handed over the live object
  // instead of making it again.
  EXPECT_EQ(moved.find("i_alpha:kept"), kept);
  EXPECT_TRUE(ws.log_of("destroy").empty());
  // Assigning over a host ends the one it held: its object is destroyed, its module unloaded and
  // its scratch folder removed. The pointer in kept is dead afterwards.
  moved = counter_host();
  EXPECT_EQ(ws.log_of("destroy"), std::vector<std::string>{"destroy alpha i_alpha:kept"});
  EXPECT_EQ(ws.log_of("unload"), std::vector<std::string>{"unload alpha"});
  EXPECT_FALSE(std::filesystem::exists(scratch));
  EXPECT_EQ(moved.module_names(), std::vector<std::string>{"counter"});
}

// A factory linked into the test whose objects write into the scratch folder while they are
// destroyed, as a module's object may save on its way out.
class scratch_writer_factory final : public i_factory {
public:
  // Set by the test once the host exists, since the host chooses the folder, and before the first
  // object is created.
  std::string folder;                  // the host's scratch folder
  std::vector<std::string> destroyed;  // per object destroyed: "name wrote" or "name found no folder"

  class writer final : public h_object {
  public:
    writer(i_objman* owner_, const std::string& name_, scratch_writer_factory& factory_)
        : h_object(owner_, name_, 0), factory(factory_) {}
    ~writer() override {
      // For "i_writer:one" this opens one.txt in the folder. If the folder is gone, the open fails
      // without throwing and the stream keeps its failed state.
      std::ofstream out(factory.folder + "/" + name.substr(name.find(':') + 1) + ".txt");
      out << "written on the way out";
      // The flush pushes the buffered text out, so that a failed write shows here. The result goes
      // to the factory because the object itself is about to vanish.
      factory.destroyed.push_back(name + (out.flush() ? " wrote" : " found no folder"));
    }
    // A reference, so the factory must outlive its writers.
    scratch_writer_factory& factory;
  };

  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_writer") return nullptr;
    // The request's name comes without the part after the comma: "i_writer:two, squad" makes
    // "i_writer:two", as the expected list in the test shows.
    return new writer(request->owner, interface_name + ":" + request->name, *this);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_writer" ? 1 : 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

TEST(Host, ScratchFolderOutlivesTheDestructorsOfTheObjectsLeftAtItsEnd) {
  // Declared before the host's scope, because the destructors of the leftover objects still write
  // into this factory while the host ends.
  scratch_writer_factory factory;
  std::filesystem::path scratch;
  {
    h_host host = h_host::over_factories({{"writer", &factory}});
    scratch = std::filesystem::path(host.path("x")).parent_path();
    factory.folder = scratch.string();
    ASSERT_NE(host.create("i_writer:one"), nullptr);
    ASSERT_NE(host.create("i_writer:two, squad"), nullptr);
  }
  // The comparison also fixes the order: the objects left over are destroyed in the order they
  // were created, and both found the folder still in place.
  EXPECT_EQ(factory.destroyed, (std::vector<std::string>{"i_writer:one wrote", "i_writer:two wrote"}));
  EXPECT_FALSE(std::filesystem::exists(scratch)) << "the folder stayed, with what the objects wrote";
}

}  // namespace
