// The console driven by another program through pipes: it writes a command, waits for the
// answer, and only then writes the next one. Answers held back for a batch must go out before the
// console waits for input, or both sides wait for ever.
#include <chrono>
#include <string>

#include "console_fixture.h"
#include "support/coprocess.h"

using namespace console_test;

namespace {

using ConsoleCoprocess = ConsoleTest;

TEST_F(ConsoleCoprocess, EachAnswerArrivesBeforeTheNextCommandIsWritten) {
  struct t_row {
    const char* command;
    const char* answer;  // every line it gives
  };
  const t_row rows[] = {
      {"create i_reactor:a", "i_reactor:a\n"},
      {"groups", "all\n"},
      {"run i_reactor:a", "i_reactor:a: output 2\nok\n"},  // the object's own line, then the answer
      {"create \"i_reactor:b", "error: a quote is left open\n"},
      {"frob", "error: unknown command frob (help lists them)\n"},
      {"find i_reactor:a", "i_reactor:a\n"},
  };
  t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
  ASSERT_TRUE(engine.started());
  std::string expected;
  for (const t_row& row : rows) {
    expect_answer(engine, folder, row.command, row.answer, expected);
    if (HasFatalFailure()) return;
  }
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
  EXPECT_EQ(engine.output(), expected);
}

}  // namespace
