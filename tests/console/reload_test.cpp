// The console's modules and reload on the real engine: the power module rebuilt as its mark 2
// while the engine runs, driven as a program drives it, one command and its answer at a time.
#include <chrono>
#include <string>

#include "console_fixture.h"
#include "support/coprocess.h"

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
  t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
  ASSERT_TRUE(engine.started());
  std::string expected;
  for (const t_row& row : rows) {
    expect_answer(engine, folder, row.command, row.answer, expected);
    if (HasFatalFailure()) return;
    if (row.rebuild_after) {
      // As cp puts a new build there: written over the loaded module's file where it stands.
      fs::copy_file(VEK_DEMO_POWER_MARK2, folder.path() / "bin/demo_power.dll", fs::copy_options::overwrite_existing);
    }
  }
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
}

}  // namespace
