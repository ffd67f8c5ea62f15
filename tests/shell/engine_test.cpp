// The real engine from start to end: its exit status, "build.txt", and the fatal report that ends
// a failed run after the whole engine has shut down.
#include <map>

#include "engine.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace engine_test;

namespace {

// The reports, byte for byte.
const std::map<int, std::string> report_of_code = {
    {0, "0000:  Error:\r\nUnknown error\r\n"},
    {1,
     "0001:  Error:\r\nImpossible to enable videomode.\r\n1 DirectX 9.0c not installed.\r\n"
     "2 Install last drivers for your video card.\r\n3 Your video card not supports DirectX 8.0+.\r\n"
     "4 Incorrect video settings.\r\n\r\n"},
    {7, "0007:  Error:\r\nProgram cache damaged, objects linked incorrectly.\r\n1 Re-install the game.\r\n\r\n"},
    {10,
     "0010:  Error:\r\nImpossible to find POL.\r\n1 Some .dll in BIN folder is missing.\r\n"
     "2 Re-install the game.\r\n3 Wrong path.\r\n\r\n"},
    {11,
     "0011:  Error:\r\nError when generating or loading level.\r\n1 Re-install the game.\r\n"
     "2 Delete all files in LEVELS folder.\r\n\r\n"},
    {16, "0016:  Error:\r\nUnknown error code.\r\n\r\n"},
};

using Engine = EngineTest;

TEST_F(Engine, NormalRunOfTheDefaultMainObjectEndsWithStatusZeroAndNoReport) {
  t_folder folder;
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
    t_folder folder;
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

TEST_F(Engine, EmptyModuleFolderEndsWithTheReportOfCodeTenAndStatusOne) {
  t_folder folder;
  fs::create_directories(folder / "bin");
  EXPECT_EQ(run(folder, ""), 1);
  EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(10));
  EXPECT_EQ(folder.read("build.txt"), expected_build_file()) << "written before any module is looked for";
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
    t_folder folder;
    folder.place_fixture("fixture_alpha", "bin/alpha.dll");
    EXPECT_EQ(run(folder, row.descriptor), 1) << row.descriptor;
    EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(row.code)) << row.descriptor;
    // A line written once the report was there ends in " after report".
    EXPECT_EQ(folder.log_of("destroy"), row.destroyed) << row.descriptor;
    EXPECT_EQ(folder.log_of("unload"), std::vector<std::string>{"unload alpha"}) << row.descriptor;
  }
}

TEST_F(Engine, LongerReportFromAnEarlierRunIsReplacedWhole) {
  t_folder folder;
  fs::create_directories(folder / "bin");
  folder.write("last_bug.txt", std::string(4000, 'x') + "\r\n");
  EXPECT_EQ(run(folder, ""), 1);
  EXPECT_EQ(folder.read("last_bug.txt"), report_of_code.at(10));
}

TEST_F(Engine, ReadOnlyBuildFileIsOverwrittenAndLeftWritable) {
  t_folder folder;
  folder.place_console("bin/console.dll");
  folder.write("build.txt", std::string(500, 'o') + "\r\n");
  const std::string build_file = (folder / "build.txt").string();
  ASSERT_TRUE(platform::set_file_attributes(build_file, platform::attr_read_only));
  ASSERT_NE(platform::file_attributes(build_file) & platform::attr_read_only, 0u);
  EXPECT_EQ(run_script(folder, "", ""), 0);
  EXPECT_EQ(folder.read("build.txt"), expected_build_file());
  EXPECT_EQ(platform::file_attributes(build_file) & platform::attr_read_only, 0u);
}

TEST_F(Engine, ReportIsShownWholeThroughTheViewer) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows shows the report in Notepad, for which the test's Wine has no desktop";
#endif
  t_folder folder;
  fs::create_directories(folder / "bin");
  EXPECT_EQ(run(folder, ""), 1);
  // The recorder writes what it was given and what the file held when it looked.
  ASSERT_TRUE(wait_for_file(folder / "record.txt"));
  EXPECT_EQ(folder.read("record.txt"), "last_bug.txt\n----\n" + report_of_code.at(10));
}

#ifndef _WIN32
// The program that runs another as the unprivileged user nobody, or empty.
std::string unprivileged_runner() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}
#endif

// The process ends in the report all the same when the folder takes no files: none is written,
// and the viewer is started anyway.
TEST_F(Engine, ReadOnlyFolderGetsNoFilesButTheViewerStartsAndTheStatusIsOne) {
#ifdef _WIN32
  GTEST_SKIP() << "a read-only attribute on a Windows folder does not stop new files in it";
#else
  const bool root = geteuid() == 0;
  const std::string runner = root ? unprivileged_runner() : engine_path;
  if (runner.empty()) GTEST_SKIP() << "running as root without setpriv: no unprivileged user to run the engine as";
  const uid_t nobody = 65534;

  // The viewer's record and the semaphore go to a folder the engine's user can write to.
  t_folder writable;
  if (root) {
    ASSERT_EQ(chown(writable.path().c_str(), nobody, nobody), 0);
  }
  fs::permissions(writable.path(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string record = (writable / "record.txt").string();
  t_variable record_variable("VEK_RECORD_TO", record.c_str());
  t_variable runtime_variable("XDG_RUNTIME_DIR", writable.path().c_str());

  t_folder folder;
  fs::create_directories(folder / "bin");
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  const std::string leading = root ? "--reuid=65534 --regid=65534 --clear-groups -- " + engine_path + " " : "";
  t_engine engine(folder, "", runner, leading);
  EXPECT_EQ(engine.exit_status(), 1);
  EXPECT_FALSE(folder.has("build.txt"));
  EXPECT_FALSE(folder.has("last_bug.txt"));
  ASSERT_TRUE(wait_for_file(record));
  std::ifstream in(record, std::ios::binary);
  std::ostringstream seen;
  seen << in.rdbuf();
  EXPECT_EQ(seen.str(), "last_bug.txt\n") << "the viewer gets the name, and finds no file";
#endif
}

}  // namespace
