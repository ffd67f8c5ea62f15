// The crash report of the real engine: a module that faults in a handler (a write through null,
// a division by zero, a stack overflow) gives "last_crash.txt" and the same text on standard
// error, naming the module file and what the engine was handing to it, and the engine ends with
// the status of the fault.
#include "engine.h"

using namespace engine_test;

namespace {

using Engine = EngineTest;

#ifdef _WIN32
constexpr uint32_t null_write_status = 0xC0000005u;  // the exception code
constexpr uint32_t divide_status = 0xC0000094u;
constexpr uint32_t overflow_status = 0xC00000FDu;
#else
constexpr uint32_t null_write_status = 128 + 11;  // as a shell shows SIGSEGV
constexpr uint32_t divide_status = 128 + 8;      // SIGFPE
constexpr uint32_t overflow_status = 128 + 11;
#endif

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(Engine, FaultInAModuleHandlerIsReportedWithItsModuleAndMessageAndEndsAsTheFault) {
  struct t_row {
    const char* fixture;
    const char* descriptor;
    uint32_t status;
    std::vector<std::string> lines;  // each the start of a line of the report, in this order
  };
  const t_row rows[] = {
      {"fixture_crash_null", "i_crash:writer", null_write_status,
       {"vek1 crashed: ", "Fault at: ", "Handling: message 3 (msg_run) to i_crash:writer\r\n", "Backtrace:\r\n",
        "  #0 "}},
      {"fixture_crash_divide", "i_crash:divider", divide_status,
       {"vek1 crashed: ", "Fault at: ", "Handling: message 200 to i_crash:divider\r\n",
        "Within: message 3 (msg_run) to i_crash:divider\r\n", "Backtrace:\r\n", "  #0 "}},
      // Reported from a stack of its own.
      {"fixture_crash_deep", "i_crash:deep", overflow_status,
       {"vek1 crashed: ", "Fault at: ", "Handling: message 3 (msg_run) to i_crash:deep\r\n", "Backtrace:\r\n",
        "  #0 "}},
  };
  for (const t_row& row : rows) {
    t_fixture_folder folder;
    const std::string file = std::string(row.fixture).substr(std::string("fixture_").size()) + ".dll";
    folder.place_fixture(row.fixture, "bin/" + file);
    EXPECT_EQ(static_cast<uint32_t>(run_script(folder, row.descriptor, "")), row.status) << row.fixture;

    ASSERT_TRUE(folder.has("last_crash.txt")) << row.fixture;
    const std::string report = folder.read("last_crash.txt");
    const std::string framed = "\n" + report;
    size_t at = 0;
    for (const std::string& line : row.lines) {
      at = framed.find("\n" + line, at);
      EXPECT_NE(at, std::string::npos) << row.fixture << ": no line " << line << " in order in\n" << report;
      if (at == std::string::npos) break;
    }
    // The faulting instruction, and the first frame, lie in the module's file: named by that file,
    // not by the engine's copy it runs from.
    const size_t fault = report.find("Fault at: ");
    ASSERT_NE(fault, std::string::npos) << report;
    const std::string fault_line = report.substr(fault, report.find('\r', fault) - fault);
    EXPECT_TRUE(contains(fault_line, "bin/" + file + "+0x") || contains(fault_line, "bin\\" + file + "+0x"))
        << fault_line;
    EXPECT_TRUE(contains(report, "  #0 " + fault_line.substr(std::string("Fault at: ").size()) + "\r\n")) << report;
    EXPECT_TRUE(contains(report, "\r\n  #1 ")) << "the frames below the fault\n" << report;

    // Standard error has the same text, with bare line ends.
    std::string copy = report;
    std::erase(copy, '\r');
    EXPECT_TRUE(contains(folder.read("errors.txt"), copy)) << folder.read("errors.txt");
    EXPECT_FALSE(folder.has("last_bug.txt")) << "a crash is not a fatal error";
#ifdef _WIN32
    EXPECT_TRUE(contains(report, "Minidump: ")) << report;
    EXPECT_GT(fs::file_size(folder / "last_crash.dmp"), 0u);
#endif
  }
}

TEST_F(Engine, AFaultTwentyDeliveriesDeepListsTheSixteenInnermostAndCountsTheRest) {
  t_fixture_folder folder;
  folder.place_fixture("fixture_crash_nested", "bin/crash_nested.dll");
  EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "i_crash:x", "")), null_write_status);
  const std::string report = folder.read("last_crash.txt");
  std::vector<std::string> steps;
  for (size_t at = 0; (at = report.find("\r\n", at)) != std::string::npos; at += 2) {
    const std::string line = report.substr(at + 2, report.find("\r\n", at + 2) - at - 2);
    if (line.starts_with("Handling: ") || line.starts_with("Within: ")) steps.push_back(line);
  }
  ASSERT_EQ(steps.size(), 16u) << report;
  EXPECT_EQ(steps.front(), "Handling: message 200 to i_crash:x");
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i], "Within: message 200 to i_crash:x") << i;
  EXPECT_TRUE(contains(report, "\r\n" + steps.back() + "\r\n(4 outer steps not shown)\r\n")) << report;
}

}  // namespace
