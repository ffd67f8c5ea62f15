// The launch service: real processes, the handle the caller owns, the arguments they receive.
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace test_support;
using platform::t_wait_result;

namespace {

// Starts the helper with `parameters` in `folder` and waits for it; its exit status.
uint32_t run_helper(const std::string& parameters, const std::string& folder) {
  std::string error;
  platform::t_process process = platform::launch(helper_path(), platform::launch_keep_process, &parameters,
                                                 nullptr, &folder, nullptr, 1, &error);
  EXPECT_NE(process, nullptr) << error;
  // EXPECT_NE lets the function go on, and ASSERT_NE cannot be used where a value is returned, so
  // a null process is turned away here. As 999 is not 0, callers that assert a clean exit stop
  // too.
  if (!process) return 999;
  uint32_t exit_code = 999;
  EXPECT_EQ(platform::wait_process(process, process_time_limit_ms, &exit_code), t_wait_result::signalled);
  platform::close_process(process);
  return exit_code;
}

}  // namespace

TEST(Launch, KeepProcessGivesAHandleToWaitForAndClose) {
  t_temp_folder folder;
  // The path is quoted because the parameters are one string split at spaces, and a temporary path
  // may hold some. The child polls for the file for about a minute, so the zero-time wait below
  // finds it still running.
  const std::string parameters = "exit-when \"" + (folder / "end") + "\" 7";
  std::string error;
  platform::t_process process = platform::launch(helper_path(), platform::launch_keep_process, &parameters,
                                                 nullptr, nullptr, nullptr, 1, &error);
  ASSERT_NE(process, nullptr) << error;
  EXPECT_EQ(platform::wait_process(process, 0), t_wait_result::timed_out) << "it runs until the test ends it";
  folder.write("end", "");
  uint32_t exit_code = 0;
  EXPECT_EQ(platform::wait_process(process, platform::wait_forever, &exit_code), t_wait_result::signalled);
  EXPECT_EQ(exit_code, 7u);
  platform::close_process(process);
}

TEST(Launch, WithoutKeepProcessTheResultIsNullButTheProgramRuns) {
  t_temp_folder folder;
  const std::string parameters = "record started";
  const std::string where = folder.path().string();
  // With no handle to wait on, the record in the child's working folder is the proof that it ran.
  // Waiting for it also keeps the temporary folder in place until the child has written.
  EXPECT_EQ(platform::launch(helper_path(), 0, &parameters, nullptr, &where, nullptr, 1), nullptr);
  ASSERT_TRUE(wait_for_file(folder.path() / "record.out"));
}

TEST(Launch, ParametersArriveAsTheIntendedArguments) {
  struct t_row {
    const char* parameters;
    std::vector<std::string> expected;
  };
  // Each text is unescaped by C++ first and split by the launch afterwards. Before a quote, each
  // pair of backslashes gives one, and an odd one left over makes the quote literal: three and a
  // quote give one backslash and a quote. Backslashes before anything else stay as they are.
  const t_row rows[] = {
      {"one two\tthree", {"one", "two", "three"}},
      {"\"with space\" next", {"with space", "next"}},
      {"  leading and trailing  ", {"leading", "and", "trailing"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\" empty", {"", "empty"}},
      {"quote\\\"inside", {"quote\"inside"}},
      {"\"ends in backslash\\\\\" x", {"ends in backslash\\", "x"}},
      {"path\\to\\file \\\\server\\share", {"path\\to\\file", "\\\\server\\share"}},
      {"\"three\\\\\\\"quoted\"", {"three\\\"quoted"}},
      {"\"doubled \"\" quote\"", {"doubled \" quote"}},
  };
  for (const t_row& row : rows) {
    // A new folder for each row, so an earlier row's record cannot stand in for a missing one.
    t_temp_folder folder;
    ASSERT_EQ(run_helper(std::string("record ") + row.parameters, folder.path().string()), 0u) << row.parameters;
    EXPECT_EQ(recorded_arguments(folder.path() / "record.out"), row.expected) << row.parameters;
  }
}

TEST(Launch, ShellMetacharactersArePassedLiterally) {
  t_temp_folder folder;
  // Spaces still split, so this gives eleven arguments, with the bare > and made.txt among them.
  const std::string parameters = "a;b | c > made.txt && $HOME `id` $(id) * ?";
  ASSERT_EQ(run_helper("record " + parameters, folder.path().string()), 0u);
  const std::vector<std::string> expected = {"a;b", "|", "c", ">", "made.txt", "&&", "$HOME", "`id`", "$(id)", "*", "?"};
  EXPECT_EQ(recorded_arguments(folder.path() / "record.out"), expected);
  EXPECT_FALSE(fs::exists(folder.path() / "made.txt")) << "no shell may have run the redirection";
}

TEST(Launch, WorkingFolderIsHonouredInBothPathForms) {
  t_temp_folder folder;
  fs::create_directory(folder.path() / "work folder");
  const std::string slashed = folder.path().generic_string() + "/work folder";
  for (const std::string& where : {slashed, backslashed(slashed)}) {
    // Both rounds name the same folder, so the first round's record would let the second pass.
    fs::remove(folder.path() / "work folder" / "record.out");
    ASSERT_EQ(run_helper("record here", where), 0u) << where;
    EXPECT_TRUE(fs::exists(folder.path() / "work folder" / "record.out")) << where;
  }
}

TEST(Launch, MissingProgramFailsWithText) {
  t_temp_folder folder;
  std::string error;
  // The failure must show in launch's own result, not later as a child's exit status.
  EXPECT_EQ(platform::launch(folder / "missing.exe", platform::launch_keep_process, nullptr, nullptr, nullptr,
                             nullptr, 1, &error),
            nullptr);
  EXPECT_FALSE(error.empty());
}
