// The engine as a user starts it from a game folder: the console and the demo modules in bin/,
// a script piped into its standard input, its answers read back from standard output.
#pragma once

#include <string>

#include "../shell/engine.h"
#include "support/coprocess.h"

namespace console_test {

using namespace engine_test;

class ConsoleTest : public EngineTest {
protected:
  t_fixture_folder folder;

  void SetUp() override { place_modules(folder); }

  static void place_modules(const t_fixture_folder& where) {
    where.place_console("bin/console.dll");
    for (const char* module : {VEK_DEMO_POWER_MODULE, VEK_DEMO_CRAWLER_MODULE})
      fs::copy_file(module, where.path() / "bin" / fs::path(module).filename(),
                    fs::copy_options::overwrite_existing);
  }

  // What the console answered to the script (the engine must end with status 0 on its own).
  std::string session(const std::string& script) { return session_in(folder, script); }
  static std::string session_in(const t_fixture_folder& where, const std::string& script) {
    std::string output;
    EXPECT_EQ(run_script(where, "", script, &output), 0) << script << "\n" << output;
    return output;
  }
};

// Writes command to the engine and waits for its answer; everything the engine wrote so far must
// then be expected, to which the answer is added.
inline void expect_answer(t_coprocess& engine, const t_fixture_folder& folder, const std::string& command,
                          const std::string& answer, std::string& expected) {
  ASSERT_TRUE(engine.write(command + "\n")) << command;
  // Generous for a first start under emulation; a console that waits with its answer held back
  // never gives it.
  ASSERT_TRUE(engine.shows(answer, std::chrono::seconds(30)))
      << command << " is not answered; so far:\n" << engine.output() << folder.read("errors.txt");
  expected += answer;
  EXPECT_EQ(engine.output(), expected) << "after " << command;
}

// Starts the engine in folder, writes each row's command and expects its answer, with after(row)
// run after each answer, then quits; the engine must end with status 0.
template <typename t_rows, typename t_after>
void drive_session(const t_fixture_folder& folder, const t_rows& rows, t_after after) {
  t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
  ASSERT_TRUE(engine.started());
  std::string expected;
  for (const auto& row : rows) {
    expect_answer(engine, folder, row.command, row.answer, expected);
    if (::testing::Test::HasFatalFailure()) return;
    after(row);
  }
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
}

}  // namespace console_test
