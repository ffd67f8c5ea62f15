// The console's modules and reload on the real engine: the power module rebuilt as its mark 2
// while the engine runs, driven as a program drives it, one command and its answer at a time.
#include <string>

#include "console_fixture.h"

using namespace console_test;

namespace {

using ConsoleReload = ConsoleTest;

TEST_F(ConsoleReload, ARebuiltModuleComesBackWithItsStateAndTheLinksToIt) {
  // As the system names the files the engine found: the module folder is bin, relative.
  const auto file = [](const char* name) { return (fs::path("bin") / name).string(); };
  // A file the scan refuses, named after the modules with why.
  folder.place_fixture("fixture_other_sdk", "bin/later.dll");
  const std::string refused = "refused: " + file("later.dll") + ": built for SDK layout 1000, the engine's is 2\n";
  struct t_row {
    const char* command;
    std::string answer;
    bool rebuild_after;  // the power module's mark 2 takes its file's place after the answer
  };
  const t_row rows[] = {
      {"create i_reactor:a", "i_reactor:a\n", false},
      {"run i_reactor:a", "i_reactor:a: output 2\nok\n", false},
      {"deps i_crawler:a", "ok\n", false},
      {"modules",
       "console         " + file("console.dll") + "\ndemo_crawler    " + file("demo_crawler.dll") +
           "\ndemo_power      " + file("demo_power.dll") + "\n" + refused,
       true},
      {"modules",
       "console         " + file("console.dll") + "\ndemo_crawler    " + file("demo_crawler.dll") +
           "\ndemo_power      " + file("demo_power.dll") + "  changed\n" + refused,
       false},
      {"reload", "reloaded demo_power: 1 with state, 0 without\n", false},
      {"run i_reactor:a", "i_reactor:a: output 12 (mark 2)\nok\n", false},
      {"run i_crawler:a", "i_crawler:a: drove to 12, no turret\nok\n", false},
      {"reload", "no module file changed\n", false},
      {"reload console",
       "error: res_failed: cannot reload console: an object of the module is handling a message\n", false},
      {"reload nothing", "error: res_not_found: cannot reload nothing: no module of that name is loaded\n", false},
  };
  drive_session(folder, rows, [this](const t_row& row) {
    if (!row.rebuild_after) return;
    // As cp puts a new build there: written over the loaded module's file where it stands.
    fs::copy_file(VEK_DEMO_POWER_MARK2, folder.path() / "bin/demo_power.dll", fs::copy_options::overwrite_existing);
  });
}

// A build that cannot read its objects' blocks is refused, naming each object and why, and the old
// one runs on; asked to go ahead without state, the reload names what it made without state.
TEST_F(ConsoleReload, ARefusedReloadNamesEachObjectAndGoingAheadNamesWhatCameWithoutState) {
  folder.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  const std::string why = "i_versioned:a: its new code read 8 of its block's 12 bytes";
  const std::string refused = "1 of 1 objects could not come over with their state (" + why + ")";
  struct t_row {
    const char* command;
    std::string answer;
    bool rebuild_after = false;  // the build that reads less takes the module file's place
  };
  const t_row rows[] = {
      {"create i_versioned:a", "i_versioned:a\n", true},
      {"reload versioned", "error: res_failed: cannot reload versioned: " + refused + "\n"},
      {"find i_versioned:a", "i_versioned:a\n"},
      {"reload --without-state versioned",
       "reloaded versioned: 0 with state, 1 without\nwithout state: i_versioned:a (its new code read 8 of its "
       "block's 12 bytes)\n"},
      {"reload --without-state", "no module file changed\n"},
  };
  drive_session(folder, rows, [this](const t_row& row) {
    if (!row.rebuild_after) return;
    // The build that reads the count but not the label, in the module file's place.
    fs::rename(folder.path() / "bin/versioned.dll", folder.path() / "versioned.old");
    folder.place_fixture("fixture_versioned_4", "bin/versioned.dll");
  });
}

// A reload that cannot bring an object over (the new file no longer makes it) is a failure: one
// error line naming the object, never a success line.
TEST_F(ConsoleReload, AReloadThatCannotBringAnObjectOverIsOneErrorLineNamingIt) {
  t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
  ASSERT_TRUE(engine.started());
  std::string expected;
  expect_answer(engine, folder, "create i_reactor:a", "i_reactor:a\n", expected);
  fs::rename(folder.path() / "bin/demo_power.dll", folder.path() / "demo_power.old");
  fs::copy_file(VEK_DEMO_CRAWLER_MODULE, folder.path() / "bin/demo_power.dll");  // no reactors in it
  ASSERT_TRUE(engine.write("reload demo_power\ngroups\n"));
  ASSERT_TRUE(engine.shows("all\n", std::chrono::seconds(30))) << engine.output();
  const std::string answer = engine.output().substr(expected.size());
  const std::string reload = answer.substr(0, answer.find('\n') + 1);
  EXPECT_EQ(reload.rfind("error: ", 0), 0u) << answer;
  EXPECT_NE(reload.find("i_reactor:a"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(reload.size()), "all\n") << "one line for the reload: " << answer;
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
}

}  // namespace
