// Running the real engine as a user does: a program started in a folder of its own, with modules
// in it, and the recorder in place of the report viewer so that nothing opens a window.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../support/environment.h"
#include "piped.h"
#include "platform/platform.h"

namespace engine_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Generous: the first programs started in a fresh Wine prefix can take many seconds.
inline constexpr uint32_t process_time_limit_ms = 60000;
inline constexpr auto wait_slice = 500ms;

inline const std::string engine_path = VEK1_ENGINE;
inline const std::string recorder_path = VEK_RECORDER;

// The exact "build.txt" of this build.
inline std::string expected_build_file() {
  return std::string("ASHEN VANGUARD: R-33 Crawler Command VEK_1 engine ver 1.3 DEMO\r\n") + "Build " +
         VEK_BUILD_DATE + " " + VEK_BUILD_TIME + "\r\n";
}

// A fresh folder under the temporary folder, removed with everything in it.
class t_folder {
public:
  t_folder() {
    std::random_device seed;
    root_ = fs::temp_directory_path() / ("vek1_engine_" + std::to_string(seed()) + std::to_string(seed()));
    fs::create_directories(root_);
  }
  ~t_folder() {
    std::error_code ignored;
    // Read-only leftovers of a test must not keep the folder alive.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    for (auto it = fs::recursive_directory_iterator(root_, ignored); it != fs::recursive_directory_iterator();
         it.increment(ignored))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }
  t_folder(const t_folder&) = delete;
  t_folder& operator=(const t_folder&) = delete;

  const fs::path& path() const { return root_; }
  fs::path operator/(const std::string& relative) const { return root_ / relative; }

  // Copies the fixture module built as `fixture`.dll, or the console module, to relative_path.
  void place_fixture(const std::string& fixture, const std::string& relative_path) const {
    place(fs::path(VEK_FIXTURE_DIR) / (fixture + ".dll"), relative_path);
  }
  void place_console(const std::string& relative_path) const { place(VEK_CONSOLE_MODULE, relative_path); }

  void write(const std::string& relative_path, const std::string& content) const {
    std::ofstream(root_ / relative_path, std::ios::binary) << content;
  }
  bool has(const std::string& relative_path) const { return fs::exists(root_ / relative_path); }
  std::string read(const std::string& relative_path) const {
    std::ifstream in(root_ / relative_path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  // The fixture modules' log lines that start with prefix.
  std::vector<std::string> log_of(const std::string& prefix) const {
    std::vector<std::string> lines;
    std::ifstream in(root_ / "fixture_log.txt");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }

private:
  void place(const fs::path& source, const std::string& relative_path) const {
    const fs::path target = root_ / relative_path;
    fs::create_directories(target.parent_path());
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
  }

  fs::path root_;
};

// Waits until the file exists; false after the time-out.
inline bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ignored;
  while (!fs::exists(path, ignored)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// Lets every engine that waits on the single-instance semaphore go on (for the clean-up of a
// failed test).
inline void release_waiting_engines() {
  platform::h_semaphore semaphore = platform::h_semaphore::open_existing("VEK1_CORE_SYNC");
  if (semaphore) semaphore.release();
}

// One engine process, started in a folder with a command line. Its end is made sure of: a held
// main object is let go and a wait on the semaphore released.
class t_engine {
public:
  // `runner` and `leading` start the engine through another program (for example another user).
  t_engine(const t_folder& folder, const std::string& command_line, const std::string& runner = engine_path,
           const std::string& leading = "")
      : folder_(folder.path()) {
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
  platform::t_process process_ = nullptr;
  bool ended_ = false;
  int status_ = -1;
};

// Sets an environment variable (or removes it, with a null value) for the life of the object.
class t_variable {
public:
  t_variable(const std::string& name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name.c_str())) {
      old_ = old;
      had_ = true;
    }
    if (value != nullptr) set_environment(name, value);
    else clear_environment(name);
  }
  ~t_variable() {
    if (had_) set_environment(name_, old_);
    else clear_environment(name_);
  }
  t_variable(const t_variable&) = delete;
  t_variable& operator=(const t_variable&) = delete;

private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// What every engine of a test shares: the recorder as viewer and no graphical session, so that
// no window opens; and on POSIX a single-instance semaphore of the test's own (in a runtime
// folder of its own), so that tests running side by side do not wait for each other. Windows
// names are machine-wide: CTest runs these tests one at a time there.
class EngineTest : public ::testing::Test {
protected:
  t_folder runtime;
  t_variable runtime_folder{"XDG_RUNTIME_DIR", private_runtime(runtime).c_str()};
  t_variable viewer{"VEK1_VIEWER", recorder_path.c_str()};
  t_variable record_to{"VEK_RECORD_TO", nullptr};
  t_variable display{"DISPLAY", nullptr};
  t_variable wayland{"WAYLAND_DISPLAY", nullptr};
  t_variable trace{"VEK1_TRACE", nullptr};

  // Runs an engine to its end; its exit status.
  static int run(const t_folder& folder, const std::string& command_line) {
    t_engine engine(folder, command_line);
    return engine.exit_status();
  }
  // Runs an engine to its end with the script as its standard input; its exit status, and what it
  // wrote on standard output into `output` when given.
  static int run_script(const t_folder& folder, const std::string& command_line, const std::string& script,
                        std::string* output = nullptr) {
    folder.write("script.txt", script);
    std::string error;
    const int status = run_piped(engine_path, command_line, folder.path().string(), (folder / "script.txt").string(),
                                 (folder / "output.txt").string(), (folder / "errors.txt").string(),
                                 process_time_limit_ms, &error);
    EXPECT_NE(status, -1) << error;
    if (output != nullptr) *output = folder.read("output.txt");
    return status;
  }

private:
  static std::string private_runtime(const t_folder& folder) {
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::replace);
    return folder.path().string();
  }
};

}  // namespace engine_test
