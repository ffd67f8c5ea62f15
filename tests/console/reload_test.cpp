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
           "\ndemo_power      " + file("demo_power.dll") + "\n",
       true},
      {"modules",
       "console         " + file("console.dll") + "\ndemo_crawler    " + file("demo_crawler.dll") +
           "\ndemo_power      " + file("demo_power.dll") + "  changed\n",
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
      // As a build puts its new file there: the old one moved away, which a loaded library allows.
      fs::rename(folder.path() / "bin/demo_power.dll", folder.path() / "demo_power.old");
      fs::copy_file(VEK_DEMO_POWER_MARK2, folder.path() / "bin/demo_power.dll");
    }
  }
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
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
