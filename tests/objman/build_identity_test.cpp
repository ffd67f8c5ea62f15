// The build identity services and the launch service, with the recorder as the program launched.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "object/process_handle.h"
#include "objman/build_identity.h"
#include "objman/h_obj_man.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/recorder_path.h"
#include "support/wait_for_file.h"
#include "workspace.h"

namespace {

using test_support::process_time_limit_ms;
using test_support::read_file;
using test_support::recorder_path;
using test_support::t_environment_variable;

// Only the hexadecimal test uses this, as the common start of each expected first line, so its
// rows hold just the part after it, leading space included.
const std::string title = "ASHEN VANGUARD: R-33 Crawler Command VEK_1 engine";

// What a process that nobody waits for left in the file: the expected content as soon as it is
// there, else what the file holds after the time limit.
std::string read_when(const std::filesystem::path& path, const std::string& expected) {
  // A steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(process_time_limit_ms);
  std::string content;
  // The read comes before the clock check, so the file is read at least once. A half-written
  // record merely differs from the expected text and is read again 10 ms later.
  while ((content = read_file(path)) != expected && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return content;
}

TEST(BuildIdentity, BuildInfoAnswersTheVersionWordAndReplacesTheText) {
  workspace ws;
  h_obj_man manager("", "bin");
  // Longer than the result, so a tail left by a partial overwrite would fail the comparison.
  std::string text = "an older and much longer text than any build text";
  EXPECT_EQ(manager.build_info(text), 0x1030u);
  EXPECT_EQ(text, std::string("Build ") + VEK_BUILD_DATE + " " + VEK_BUILD_TIME);
}

TEST(BuildIdentity, FirstLineCarriesTheVersionInHexadecimalAndTheEditionWord) {
  struct t_row {
    uint32_t word;
    const char* version;  // what follows the title
  };
  // Bits 0 to 3 choose the edition, bits 4 to 11 the minor and bits 12 to 19 the major number,
  // both printed in hexadecimal without leading zeros: 0x12AB5 splits into 12, ab and 5, hence
  // "12.ab SPECIAL EDITION".
  const t_row rows[] = {
      {0x1030, " ver 1.3 DEMO"},
      {0x12AB5, " ver 12.ab SPECIAL EDITION"},
      {0x12AB9, " ver 12.ab "},  // editions 6 to 15 have no word
      {0x10A4, " ver 1.a RELEASE"},
      {0x00002, " ver 0.0 BETA"},
      {0xFFF01031, " ver 1.3 ALPHA"},  // bits 20 to 31 are not used
      {0x0FF3, " ver 0.ff RC"},
  };
  for (const t_row& row : rows) {
    EXPECT_EQ(build_file_text(row.word, "Build x"), title + row.version + "\r\nBuild x\r\n") << std::hex << row.word;
  }
}

// Launching the recorder in a folder of its own: it records its arguments in record.txt there,
// and ends with their number as its status.
TEST(ShellExecute, OnlyTheKeepProcessFlagGivesTheCallerAProcess) {
  struct t_row {
    uint32_t flags;
    bool keeps;
  };
  // Bit 0 alone decides: 1, 3 and 5 keep the process, while 0xFFFFFFFE sets all the other bits and
  // still gives none.
  const t_row rows[] = {{0, false}, {1, true}, {2, false}, {3, true}, {4, false}, {0xFFFFFFFE, false}, {5, true}};
  workspace ws;
  t_environment_variable record_to("VEK_RECORD_TO", nullptr);
  h_obj_man manager("", "bin");
  for (const t_row& row : rows) {
    // A folder for each row keeps the record of an earlier launch from satisfying a later one.
    const std::filesystem::path folder = ws.path() / ("flags" + std::to_string(row.flags));
    std::filesystem::create_directories(folder);
    const std::string where = folder.string();
    // The quotes join the last two words, so the recorder gets two arguments: status 2 and two
    // recorded lines.
    const std::string parameters = "one \"two words\"";
    void* process = manager.shell_execute(recorder_path(), row.flags, &parameters, nullptr, &where, nullptr, 1);
    EXPECT_EQ(process != nullptr, row.keeps) << row.flags;
    if (process != nullptr) {
      int32_t status = 0;
      EXPECT_EQ(vek_wait_process(process, process_time_limit_ms, &status), process_ended);
      EXPECT_EQ(status, 2) << "the process handed back must be the recorder's";
      vek_close_process(process);
    }
    // Rows without a process have nothing to wait on, so the record itself is polled as proof that
    // the launch happened.
    EXPECT_EQ(read_when(folder / "record.txt", "one\ntwo words\n"), "one\ntwo words\n") << row.flags;
  }
}

TEST(ShellExecute, WithoutParametersFolderOrVerbTheProgramStartsPlainInTheCallersFolder) {
  workspace ws;
  t_environment_variable record_to("VEK_RECORD_TO", nullptr);
  h_obj_man manager("", "bin");
  void* process = manager.shell_execute(recorder_path(), 1, nullptr, nullptr, nullptr, nullptr, 1);
  ASSERT_NE(process, nullptr);
  // Starts at a value other than the expected 0, so a status that was never written cannot pass.
  int32_t status = 99;
  EXPECT_EQ(vek_wait_process(process, process_time_limit_ms, &status), process_ended);
  vek_close_process(process);
  EXPECT_EQ(status, 0) << "no arguments";
  // The expected record is empty, so its existence is checked separately from its content.
  ASSERT_TRUE(std::filesystem::exists(ws.path() / "record.txt"));
  EXPECT_EQ(read_file(ws.path() / "record.txt"), "");
}

TEST(ShellExecute, FailedLaunchIsOnlyANullProcess) {
  workspace ws;
  h_obj_man manager("", "bin");
  const std::string open = "open";
  // Flag 1 asks for a process, so the null comes from the failed launch and not from the flag.
  EXPECT_EQ(manager.shell_execute((ws.path() / "no such program").string(), 1, nullptr, nullptr, nullptr, &open, 1),
            nullptr);
}

TEST(SmallServices, ReservedAnswersFailedAndNoCacheHasBeenStarted) {
  workspace ws;
  h_obj_man manager("", "bin");
  EXPECT_EQ(manager.reserved_op(0, 0, 0), core::res_failed);
  EXPECT_EQ(manager.reserved_op(1, 0xFFFFFFFF, 7), core::res_failed);
  std::string path = "left over";
  // Comparing addresses shows that the call returns the caller's own string, not another one with
  // equal text.
  EXPECT_EQ(&manager.current_cache_path(path), &path);
  EXPECT_EQ(path, "");
}

}  // namespace
