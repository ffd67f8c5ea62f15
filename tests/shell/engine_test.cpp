// The real engine from start to end: its exit status, "build.txt", and the fatal report that ends
// a failed run after the whole engine has shut down.
#include "engine.h"

using namespace engine_test;

namespace {

using Engine = EngineTest;

TEST_F(Engine, NormalRunOfTheDefaultMainObjectEndsWithStatusZeroAndNoReport) {
  t_fixture_folder folder;
  folder.place_console("bin/console.dll");
  std::string output;
  EXPECT_EQ(run_script(folder, "", "quit\n", &output), 0);
  EXPECT_EQ(output, "") << "a piped console answers nothing to quit";
  EXPECT_EQ(folder.read("build.txt"), expected_build_file());
  EXPECT_FALSE(folder.has("last_bug.txt"));
  EXPECT_FALSE(folder.has("record.txt")) << "no report, so no viewer";
}

TEST_F(Engine, CommandLineNamesTheMainObjectAndTheModuleFolder) {
  struct t_row {
    const char* command_line;
    const char* module_path;  // where the fixture module is placed
    int status;
    const char* run_line;  // what the fixture logged as run, if anything
  };
  const t_row rows[] = {
      {"i_runner:ok", "bin/alpha.dll", 0, "run alpha i_runner:ok"},
      {"i_runner:ok, mods", "mods/alpha.dll", 0, "run alpha i_runner:ok"},
      {"i_runner:ok,mods,ignored", "mods/alpha.dll", 0, "run alpha i_runner:ok"},
      {"i_runner:ok,mods", "bin/alpha.dll", 1, nullptr},  // the folder named, not the default
      {"i_runner:ok,", "bin/alpha.dll", 0, "run alpha i_runner:ok"},
      {",bin", "bin/alpha.dll", 1, nullptr},  // empty descriptor: no main object at all
      {"", "bin/alpha.dll", 1, nullptr},      // the default main object is not the fixture's
  };
  for (const t_row& row : rows) {
    t_fixture_folder folder;
    folder.place_fixture("fixture_alpha", row.module_path);
    EXPECT_EQ(run(folder, row.command_line), row.status) << row.command_line;
    if (row.run_line != nullptr) {
      EXPECT_EQ(folder.log_of("run"), std::vector<std::string>{row.run_line}) << row.command_line;
    } else {
      EXPECT_TRUE(folder.log_of("run").empty()) << row.command_line;
      EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(10)) << row.command_line;
    }
    if (std::string(row.command_line) == ",bin") {
      EXPECT_TRUE(folder.log_of("create").empty()) << "an empty descriptor creates nothing";
    }
  }
}

// The report replaces one an earlier run left, however long, and the viewer is shown it whole.
TEST_F(Engine, EmptyModuleFolderEndsWithTheReportOfCodeTenAndStatusOne) {
  for (const std::string& earlier : {std::string(), std::string(4000, 'x') + "\r\n"}) {
    const std::string what = earlier.empty() ? "no earlier report" : "a longer earlier report";
    t_fixture_folder folder;
    fs::create_directories(folder / "bin");
    if (!earlier.empty()) folder.write("last_bug.txt", earlier);
    EXPECT_EQ(run(folder, ""), 1) << what;
    EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(10)) << what;
    EXPECT_EQ(folder.read("build.txt"), expected_build_file()) << "written before any module is looked for";
    // The recorder writes what it was given and what the file held when it looked.
    ASSERT_TRUE(wait_for_file(folder / "record.txt")) << what;
    EXPECT_EQ(folder.read("record.txt"), "last_bug.txt\n----\n" + report_of_code.at(10)) << what;
  }
}

TEST_F(Engine, ErrorsThatEndTheRunGiveTheirRowsAfterTheWholeShutdown) {
  struct t_row {
    const char* descriptor;
    int code;
    std::vector<std::string> destroyed;  // in this order, each before the report
  };
  const t_row rows[] = {
      {"i_runner:sync", 7, {"destroy alpha i_runner:sync"}},
      {"i_runner:result", 10, {"destroy alpha i_runner:result"}},
      {"i_runner:std", 0, {"destroy alpha i_runner:std"}},
      {"i_runner:code42", 16, {"destroy alpha i_runner:code42"}},
      {"i_runner:code-3", 16, {"destroy alpha i_runner:code-3"}},
      {"i_runner:code1", 1, {"destroy alpha i_runner:code1"}},
      // Thrown while the manager is being built: what it had created goes all the same.
      {"i_builds_then_throws:x", 11, {"destroy alpha i_alpha:child"}},
  };
  for (const t_row& row : rows) {
    t_fixture_folder folder;
    folder.place_fixture("fixture_alpha", "bin/alpha.dll");
    EXPECT_EQ(run(folder, row.descriptor), 1) << row.descriptor;
    EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(row.code)) << row.descriptor;
    // A line written once the report was there ends in " after report".
    EXPECT_EQ(folder.log_of("destroy"), row.destroyed) << row.descriptor;
    EXPECT_EQ(folder.log_of("unload"), std::vector<std::string>{"unload alpha"}) << row.descriptor;
  }
}

// Whatever a module throws out of the run, the report comes after the whole shutdown, with the
// error's code where it is an engine error.
TEST_F(Engine, ModuleErrorsOfEveryKindGiveTheirRowsAfterTheWholeShutdown) {
  struct t_row {
    const char* how;
    int code;
  };
  for (const t_row& row : {t_row{"subclass", 11}, t_row{"std", 0}, t_row{"range", 0}, t_row{"int", 0}}) {
    t_fixture_folder folder;
    folder.place_fixture("fixture_thrower", "bin/thrower.dll");
    const std::string descriptor = std::string("i_throw_run:") + row.how;
    EXPECT_EQ(run(folder, descriptor), 1) << descriptor;
    EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(row.code)) << descriptor;
    EXPECT_EQ(folder.log(), (std::vector<std::string>{"run thrower " + descriptor, "destroy thrower " + descriptor,
                                                      "unload thrower"}))
        << descriptor;
  }
}

// A module's static destructor that asks for an object while the modules are being unloaded.
TEST_F(Engine, CreatingStaticDestructorLeavesANormalEnd) {
  t_fixture_folder folder;
  folder.place_fixture("fixture_late_creator", "bin/keeper.dll");
  folder.place_fixture("fixture_alpha", "bin/zeta.dll");
  EXPECT_EQ(run(folder, "i_runner:ok"), 0);
  EXPECT_FALSE(folder.has("last_bug.txt"));
  EXPECT_EQ(folder.log_of("late create"), std::vector<std::string>{"late create 1"});
  EXPECT_EQ(folder.log_of("unload"), std::vector<std::string>{"unload alpha"});
}

TEST_F(Engine, ReadOnlyBuildFileIsOverwrittenAndLeftWritable) {
  t_fixture_folder folder;
  folder.place_console("bin/console.dll");
  folder.write("build.txt", std::string(500, 'o') + "\r\n");
  const std::string build_file = folder / "build.txt";
  ASSERT_TRUE(platform::set_file_attributes(build_file, platform::attr_read_only));
  ASSERT_NE(platform::file_attributes(build_file) & platform::attr_read_only, 0u);
  EXPECT_EQ(run_script(folder, "", ""), 0);
  EXPECT_EQ(folder.read("build.txt"), expected_build_file());
  EXPECT_EQ(platform::file_attributes(build_file) & platform::attr_read_only, 0u);
}

}  // namespace
