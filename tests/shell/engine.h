// Running the real engine as a user does: a program started in a folder of its own, with modules
// in it, and the recorder in place of the report viewer so that nothing opens a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/environment.h"
#include "support/files.h"
#include "support/piped.h"
#include "support/fixture_folder.h"
#include "support/recorder_path.h"
#include "support/wait_for_file.h"

namespace engine_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace test_support;

inline const std::string engine_path = VEK1_ENGINE;

// The exact "build.txt" of this build.
inline std::string expected_build_file() {
  return std::string("ASHEN VANGUARD: R-33 Crawler Command VEK_1 engine ver 1.3 DEMO\r\n") + "Build " +
         VEK_BUILD_DATE + " " + VEK_BUILD_TIME + "\r\n";
}

// The reports, byte for byte, one file per code (reports/0010.txt); the installed-folder test
// compares with the same files.
inline std::map<int, std::string> expected_reports() {
  std::map<int, std::string> reports;
  std::error_code missing;  // then every expectation is absent, and each test that needs one fails
  for (const fs::directory_entry& entry : fs::directory_iterator(VEK_REPORTS_DIR, missing))
    reports[std::stoi(entry.path().stem().string())] = test_support::read_file(entry.path());
  return reports;
}

inline const std::map<int, std::string> report_of_code = expected_reports();

// The first line of the report of any code, for the codes that have no expectation of their own.
inline std::string report_start(int code) {
  char start[32];
  std::snprintf(start, sizeof start, "%04d:  Error:\r\n", code);
  return start;
}

// Lets every engine that waits on the single-instance semaphore go on (for the clean-up of a
// failed test).
inline void release_waiting_engines() {
  platform::h_semaphore semaphore = platform::h_semaphore::open_existing("VEK1_CORE_SYNC");
  if (semaphore) semaphore.release();
}

// The record that the recorder makes when an engine started in `folder` shows its report, or empty
// when the viewer is another program (or none).
inline fs::path viewer_record(const fs::path& folder) {
  const char* viewer = std::getenv("VEK1_VIEWER");
  return viewer != nullptr && recorder_path() == viewer ? recorder_record(folder) : fs::path();
}

// After a run in `folder` that ended in the report: the engine does not wait for its viewer, so the
// test does, before the folder goes; a recorder that writes into a folder being removed would keep
// it alive. The viewer gets only a report that is a regular file, or a missing one.
inline void wait_for_viewer(const fs::path& folder, const fs::path& record, int status) {
  std::error_code unknown;
  const fs::file_type report = fs::status(folder / "last_bug.txt", unknown).type();
  if (status == 1 && !record.empty() && (report == fs::file_type::regular || report == fs::file_type::not_found))
    wait_for_file(record);
}

// One engine process, started in a folder with a command line. Its end is made sure of: a held
// main object is let go and a wait on the semaphore released.
class t_engine {
public:
  // `runner` and `leading` start the engine through another program (for example another user).
  t_engine(const t_temp_folder& folder, const std::string& command_line, const std::string& runner = engine_path,
           const std::string& leading = "")
      : folder_(folder.path()), record_(viewer_record(folder_)) {
    const std::string parameters = leading + command_line;
    const std::string where = folder_.string();
    std::string error;
    process_ = platform::launch(runner, platform::launch_keep_process, &parameters, nullptr, &where, nullptr, 0,
                                &error);
    EXPECT_NE(process_, nullptr) << "cannot start " << runner << ": " << error;
  }
  ~t_engine() {
    if (process_ == nullptr) return;
    if (!ended_) {
      std::ofstream(folder_ / "go.txt") << "";
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(process_time_limit_ms);
      while (exit_status(100ms) < 0 && std::chrono::steady_clock::now() < deadline) release_waiting_engines();
    }
    platform::close_process(process_);
    wait_for_viewer(folder_, record_, status_);
  }
  t_engine(const t_engine&) = delete;
  t_engine& operator=(const t_engine&) = delete;

  // The exit status once the engine has ended, or -1 while it still runs after `timeout`.
  int exit_status(std::chrono::milliseconds timeout = std::chrono::milliseconds(process_time_limit_ms)) {
    if (process_ == nullptr) return -2;
    if (!ended_) {
      uint32_t code = 0;
      if (platform::wait_process(process_, static_cast<uint32_t>(timeout.count()), &code) !=
          platform::t_wait_result::signalled)
        return -1;
      ended_ = true;
      status_ = static_cast<int>(code);
    }
    return status_;
  }

private:
  fs::path folder_;
  fs::path record_;
  platform::t_process process_ = nullptr;
  bool ended_ = false;
  int status_ = -1;
};

// What every engine of a test shares: the recorder as viewer and no graphical session, so that
// no window opens; and on POSIX a single-instance semaphore of the test's own (in a runtime
// folder of its own), so that tests running side by side do not wait for each other. Windows
// names are machine-wide: under Wine each of these tests runs in a Wine prefix that no other
// engine test uses at the same time.
class EngineTest : public ::testing::Test {
protected:
  t_temp_folder runtime;
  t_environment_variable runtime_folder{"XDG_RUNTIME_DIR", private_runtime(runtime).c_str()};
  // An engine that crashed or was killed leaves its semaphore behind, which the next start would
  // remove; before the runtime folder goes, opening it finds no live holder and removes it now.
  struct t_sweep {
    ~t_sweep() { platform::h_semaphore::open_existing("VEK1_CORE_SYNC"); }
  } sweep;
  t_environment_variable viewer{"VEK1_VIEWER", recorder_path().c_str()};
  t_environment_variable record_to{"VEK_RECORD_TO", nullptr};
  t_environment_variable display{"DISPLAY", nullptr};
  t_environment_variable wayland{"WAYLAND_DISPLAY", nullptr};
  t_environment_variable trace{"VEK1_TRACE", nullptr};

  // Runs an engine to its end; its exit status.
  static int run(const t_temp_folder& folder, const std::string& command_line) {
    t_engine engine(folder, command_line);
    return engine.exit_status();
  }
  // Runs an engine to its end with the script as its standard input; its exit status, and what it
  // wrote on standard output into `output` when given.
  static int run_script(const t_fixture_folder& folder, const std::string& command_line, const std::string& script,
                        std::string* output = nullptr) {
    folder.write("script.txt", script);
    const fs::path record = viewer_record(folder.path());
    std::string error;
    const int status = run_piped(engine_path, command_line, folder.path().string(), folder / "script.txt",
                                 folder / "output.txt", folder / "errors.txt",
                                 process_time_limit_ms, &error);
    EXPECT_NE(status, -1) << error;
    wait_for_viewer(folder.path(), record, status);
    if (output != nullptr) *output = folder.read("output.txt");
    return status;
  }

private:
  static std::string private_runtime(const t_temp_folder& folder) {
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::replace);
    return folder.path().string();
  }
};

}  // namespace engine_test
