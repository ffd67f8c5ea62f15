// The crash report of the real engine on POSIX systems when the fault has wrecked what the report
// reads: code at an unmapped address, a return address overwritten, a stack pointer that leads
// nowhere, and a signal the engine raised itself. The report is written before the frames are
// followed and takes the old report's place only once whole; its offsets are the ones addr2line
// takes; a module loaded from a copy is named by its own file.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "engine.h"
#include "support/child_posix.h"

using namespace engine_test;

namespace {

using CrashReport = EngineTest;

constexpr uint32_t segv_status = 128 + SIGSEGV;
const std::string earlier = "vek1 crashed: an earlier report\r\n";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The line of the report that starts with `start`, without its line end; empty when none.
std::string line_of(const std::string& report, const std::string& start) {
  const size_t at = ("\n" + report).find("\n" + start);
  if (at == std::string::npos) return "";
  return report.substr(at, report.find('\r', at) - at);
}

// The place that a report names for an instruction in the file: its absolute path and "+0x".
std::string place_in(const t_fixture_folder& folder, const std::string& relative) {
  return fs::canonical(folder / relative).string() + "+0x";
}

TEST_F(CrashReport, AFaultThatWrecksTheStackLeavesAWholeReportInPlaceOfTheEarlierOne) {
  struct t_row {
    const char* how;
    const char* header_end;      // how the first line ends
    const char* fault_line;      // the start of the faulting instruction's line; null: in the module
    const char* frames_end;      // the start of the backtrace's last line
    bool earlier_is_link;        // the earlier report is a link to another file, which stays
  };
  const t_row rows[] = {
      {"wild", ", address 0x40\r\n", "Fault at: 0x40 (in no mapped image)\r\n",
       "Backtrace stops at #0: the address lies in no mapped image\r\n", false},
      {"smash", ", address 0x40\r\n", "Fault at: 0x40 (in no mapped image)\r\n",
       "Backtrace stops at #0: the address lies in no mapped image\r\n", true},
      {"stack", ", address 0x", nullptr, "Backtrace stops after #0: the next frame could not be read\r\n", false},
      {"raise", ", raised by the engine itself\r\n", "Raised at: ", "Backtrace ", false},
  };
  for (const t_row& row : rows) {
    SCOPED_TRACE(row.how);
    t_fixture_folder folder;
    const std::string module = std::string("bin/crash_") + row.how + ".dll";
    folder.place_fixture(std::string("fixture_crash_") + row.how, module);
    if (row.earlier_is_link) {
      folder.write("elsewhere.txt", earlier);
      fs::create_symlink("elsewhere.txt", folder / "last_crash.txt");
    } else {
      folder.write("last_crash.txt", earlier);
    }
    EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "i_crash:x", "")), segv_status);

    ASSERT_FALSE(fs::is_symlink(folder / "last_crash.txt"));
    const std::string report = folder.read("last_crash.txt");
    EXPECT_TRUE(report.starts_with(std::string("vek1 crashed: signal 11, SIGSEGV (invalid memory access)") +
                                   row.header_end))
        << report;
    const std::string fault = row.fault_line == nullptr ? "Fault at: " + place_in(folder, module) : row.fault_line;
    EXPECT_TRUE(contains(report, "\r\n" + fault)) << report;
    if (std::string(row.how) == "raise") {
      EXPECT_FALSE(contains(report, "address")) << report;
    }
    EXPECT_TRUE(contains(report, "\r\nHandling: message 3 (msg_run) to i_crash:x\r\n")) << report;
    // Whole: the backtrace and the line that says where it ended, last.
    const size_t last = report.rfind("\r\n", report.size() - 3);
    ASSERT_NE(last, std::string::npos) << report;
    EXPECT_EQ(report.substr(last + 2, std::string(row.frames_end).size()), row.frames_end) << report;
    EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
    EXPECT_FALSE(folder.has("last_crash.txt.partial"));
    if (row.earlier_is_link) {
      EXPECT_EQ(folder.read("elsewhere.txt"), earlier) << "written through the link";
    }
  }
}

// The engine started with standard error on a pipe that is full: the report's first write there
// blocks, after the lines it has put in its own file.
pid_t start_blocked(const t_fixture_folder& folder, int& pipe_read_end) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  fcntl(ends[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'x');
  while (write(ends[1], filler.data(), filler.size()) > 0) {
  }
  fcntl(ends[1], F_SETFL, 0);
  const std::string where = folder.path().string();
  const pid_t child = fork();
  if (child == 0) {
    const int nothing = open("/dev/null", O_RDWR);
    if (chdir(where.c_str()) != 0 || nothing < 0) _exit(127);
    dup2(nothing, 0);
    dup2(nothing, 1);
    dup2(ends[1], 2);
    execl(engine_path.c_str(), engine_path.c_str(), "i_crash:x", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(ends[1]);
  pipe_read_end = ends[0];
  return child;
}

TEST_F(CrashReport, AReportCutShortLeavesTheEarlierOneAndHasTheFaultLineAlready) {
  const char* const faults[] = {"wild", "smash", "stack"};
  for (const char* how : faults) {
    SCOPED_TRACE(how);
    t_fixture_folder folder;
    folder.place_fixture(std::string("fixture_crash_") + how, std::string("bin/crash_") + how + ".dll");
    folder.write("last_crash.txt", earlier);
    int pipe_read_end = -1;
    const pid_t engine = start_blocked(folder, pipe_read_end);
    ASSERT_GT(engine, 0);
    // The handshake: the new report's file holds the header and the fault line, and the engine
    // waits on its standard error.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(process_time_limit_ms);
    std::string partial;
    // A report put in place too early ends the wait too.
    while (!(contains(partial, "\r\nFault at: ") && partial.ends_with("\r\n")) &&
           folder.read("last_crash.txt") == earlier && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      partial = folder.has("last_crash.txt.partial") ? folder.read("last_crash.txt.partial") : "";
    }
    EXPECT_EQ(folder.read("last_crash.txt"), earlier) << "replaced before the report was whole";
    kill(engine, SIGKILL);
    EXPECT_EQ(wait_for_child(engine, std::chrono::steady_clock::now() + std::chrono::seconds(20)), 128 + SIGKILL);
    close(pipe_read_end);

    EXPECT_EQ(folder.read("last_crash.txt"), earlier);
    EXPECT_TRUE(partial.starts_with("vek1 crashed: signal 11, SIGSEGV (invalid memory access), address 0x")) << partial;
    EXPECT_FALSE(contains(partial, "Backtrace")) << "the frames come after the wait\n" << partial;
  }
}

// What a program prints when run with `command`.
std::string output_of(const std::string& command) {
  std::string output;
  FILE* const pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  pclose(pipe);
  return output;
}

TEST_F(CrashReport, TheFaultsOffsetIsTheOneAddr2lineResolvesToTheFaultingFunction) {
  t_fixture_folder folder;
  folder.place_fixture("fixture_crash_null", "bin/crash_null.dll");
  EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "i_crash:x", "")), segv_status);
  const std::string fault = line_of(folder.read("last_crash.txt"), "Fault at: ");
  const std::string place = "Fault at: " + place_in(folder, "bin/crash_null.dll");
  ASSERT_EQ(fault.substr(0, place.size()), place) << fault;
  const std::string offset = fault.substr(place.size() - 2);
  const std::string resolved =
      output_of("addr2line -f -C -e '" + (folder / "bin/crash_null.dll") + "' " + offset + " 2>&1");
  EXPECT_TRUE(contains(resolved, "write_nowhere(")) << offset << " resolves to " << resolved;
}

TEST_F(CrashReport, AModuleLoadedFromACopyIsNamedByItsOwnFile) {
  t_fixture_folder folder;
  folder.place_console("bin/console.dll");
  folder.place_fixture("fixture_crash_null", "bin/crash_null.dll");
  // The reload loads the module again from a copy of its file, and the object is made anew in it.
  EXPECT_EQ(static_cast<uint32_t>(run_script(folder, "", "create i_crash:x\nreload crash_null\nsend i_crash:x 3\n")),
            segv_status);
  const std::string report = folder.read("last_crash.txt");
  EXPECT_TRUE(contains(report, "\r\nFault at: " + place_in(folder, "bin/crash_null.dll"))) << report;
}

}  // namespace
