// The crash report for every other way a module can end the engine: abort(), std::terminate, an
// exception that leaves a thread, a pure virtual call; on Windows also an exception raised on
// purpose (told from a fault), a call to a wild address and a smashed frame, whose backtrace stops
// where the frames stop making sense. Each gives "last_crash.txt" with what happened, what the
// engine was handing to the module, and the module among the frames.
#include "engine.h"

using namespace engine_test;

namespace {

using Engine = EngineTest;

#ifdef _WIN32
constexpr uint32_t abort_status = 3;  // the run-time's own status for abort()
constexpr uint32_t access_violation = 0xC0000005u;
#else
constexpr uint32_t abort_status = 128 + 6;  // as a shell shows SIGABRT
#endif

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct t_end_row {
  const char* how;
  uint32_t status;
  std::vector<std::string> parts;  // each in the report, in this order
};

TEST_F(Engine, EveryWayAModuleEndsTheEngineIsReportedWithTheModule) {
  const std::vector<t_end_row> rows = {
#ifdef _WIN32
      {"abort", abort_status, {"vek1 crashed: abort() was called\r\n", "Handling: message 3 (msg_run) to i_end:x\r\n",
                               "Called from", "end_abort.dll+0x", "Backtrace:\r\n"}},
      {"terminate", abort_status, {"vek1 crashed: std::terminate was called\r\n", "Called from",
                                   "end_terminate.dll+0x", "Backtrace:\r\n"}},
      {"thread", abort_status, {"vek1 crashed: std::terminate was called, uncaught exception "
                                "std::runtime_error: thrown in a thread\r\n", "Called from", "end_thread.dll+0x",
                                "Backtrace:\r\n"}},
      // The module's table holds no function for the pure slot here: the call faults, in the module.
      {"pure", access_violation, {"vek1 crashed: exception 0xc0000005 (access violation)", "Backtrace:\r\n",
                                  "  #1 ", "end_pure.dll+0x"}},
      {"raise", access_violation, {"vek1 crashed: exception 0xc0000005 (access violation), raised by a call to "
                                   "RaiseException\r\n", "Called from", "end_raise.dll+0x", "Backtrace:\r\n"}},
      {"wild", access_violation, {"vek1 crashed: exception 0xc0000005 (access violation), executing address 0x10\r\n",
                                  "Fault at: 0x10 (in no loaded module)\r\n",
                                  "Handling: message 3 (msg_run) to i_end:x\r\n", "Backtrace:\r\n", "  #1 ",
                                  "end_wild.dll+0x"}},
      {"smash", access_violation, {"vek1 crashed: exception 0xc0000005 (access violation), executing address "
                                   "0xfff0\r\n", "Fault at: 0xfff0 (in no loaded module)\r\n",
                                   "Backtrace:\r\n", "  (the backtrace stops: the frame pointer leads out of the "
                                   "stack at 0xfff0)\r\n"}},
#else
      {"abort", abort_status, {"vek1 crashed: ", "SIGABRT", "Handling: message 3 (msg_run) to i_end:x\r\n",
                               "end_abort.dll"}},
      {"terminate", abort_status, {"vek1 crashed: ", "SIGABRT", "end_terminate.dll"}},
      {"thread", abort_status, {"vek1 crashed: ", "SIGABRT", "end_thread.dll"}},
      {"pure", abort_status, {"vek1 crashed: ", "SIGABRT", "end_pure.dll"}},
#endif
  };
  for (const t_end_row& row : rows) {
    t_fixture_folder folder;
    const std::string how = row.how;
    folder.place_fixture("fixture_end_" + how, "bin/end_" + how + ".dll");
    folder.write("last_crash.txt", "an earlier report\r\n");
    EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "i_end:x", "")), row.status) << how;
    const std::string report = folder.read("last_crash.txt");
    size_t at = 0;
    for (const std::string& part : row.parts) {
      at = report.find(part, at);
      EXPECT_NE(at, std::string::npos) << how << ": no " << part << " in order in\n" << report;
      if (at == std::string::npos) break;
    }
    EXPECT_FALSE(contains(report, "an earlier report")) << report;
    std::string copy = report;
    std::erase(copy, '\r');
    EXPECT_TRUE(contains(folder.read("errors.txt"), copy)) << how << "\n" << folder.read("errors.txt");
  }
}

TEST_F(Engine, TheBacktraceGoesThroughTheManagersFramesBetweenTwoModuleFrames) {
  // The module's handler broadcasts through the manager to the module's handler that faults: the
  // frames of the module, then of the engine, then of the module again, at every optimisation.
  t_fixture_folder folder;
  folder.place_fixture("fixture_crash_divide", "bin/crash_divide.dll");
  run_script(folder, "i_crash:divider", "");
  const std::string report = folder.read("last_crash.txt");
  const std::string engine = fs::path(engine_path).filename().string() + "+0x";
  const size_t frames = report.find("Backtrace:\r\n");
  ASSERT_NE(frames, std::string::npos) << report;
  const size_t fault = report.find("crash_divide.dll+0x", frames);
  const size_t manager = report.find(engine, fault);
  const size_t handler = report.find("crash_divide.dll+0x", manager);
  EXPECT_TRUE(fault != std::string::npos && manager != std::string::npos && handler != std::string::npos) << report;
}

#ifdef _WIN32
TEST_F(Engine, AReportThatCannotBeWrittenWholeLeavesTheEarlierOne) {
  // The report goes to a side file first: one that cannot be made keeps the earlier report as it is.
  t_fixture_folder folder;
  folder.place_fixture("fixture_crash_null", "bin/crash_null.dll");
  folder.write("last_crash.txt", "an earlier report\r\n");
  fs::create_directory(folder / "last_crash.txt.partial");
  EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "i_crash:x", "")), access_violation);
  EXPECT_EQ(folder.read("last_crash.txt"), "an earlier report\r\n");
  EXPECT_TRUE(contains(folder.read("errors.txt"), "Fault at: ")) << folder.read("errors.txt");
}

TEST_F(Engine, AModuleFindsTheLibrariesBesideItInItsFolder) {
  t_fixture_folder folder;
  folder.place_console("bin/console.dll");
  folder.place_fixture("fixture_needs_beside", "bin/needs_beside.dll");
  folder.place_fixture("fixture_beside", "bin/fixture_beside.dll");
  std::string output;
  EXPECT_EQ(run_script(folder, "", "offers\n", &output), 0) << folder.read("errors.txt");
  EXPECT_TRUE(contains(output, "i_beside7")) << output;
}
#endif

}  // namespace
