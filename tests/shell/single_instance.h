// What the single-instance tests share: a folder ready for an instance, and an instance that shows
// when it is in its wait.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "engine.h"

namespace engine_test {

using clock_type = std::chrono::steady_clock;

using SingleInstance = EngineTest;

// A folder with the fixture module in its default module folder.
struct t_instance_folder : t_fixture_folder {
  t_instance_folder() { place_fixture("fixture_alpha", "bin/alpha.dll"); }
  void go() const { write("go.txt", ""); }
};

// What a waiting engine says once its first slice has passed without a release, on a terminal or,
// with the trace asked for, wherever its standard error goes.
inline const std::string waiting_text =
    "vek1: waiting for the engine that is already running to end (press Escape to start anyway)";

// An engine with the trace asked for and its standard error in "errors.txt" of its folder, run to
// its end on a thread of the test's: its waiting line there shows that it is in its wait.
class t_traced_engine {
public:
  t_traced_engine(const t_instance_folder& folder, const std::string& command_line) : folder_(folder) {
    folder.write("input.txt", "");
    runner_ = std::thread([this, command_line] {
      status_ = run_piped(engine_path, command_line, folder_.path().string(), folder_ / "input.txt",
                          folder_ / "output.txt", folder_ / "errors.txt", process_time_limit_ms);
      ended_ = true;
    });
  }
  // A test that failed half-way lets its engine go: its main object and its wait are released.
  ~t_traced_engine() {
    folder_.write("go.txt", "");
    while (!ended_) {
      release_waiting_engines();
      std::this_thread::sleep_for(100ms);
    }
    if (runner_.joinable()) runner_.join();
  }
  t_traced_engine(const t_traced_engine&) = delete;
  t_traced_engine& operator=(const t_traced_engine&) = delete;

  // Whether it says it waits, within the hang limit; false as soon as it has started instead.
  bool waits() const {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(process_time_limit_ms);
    while (folder_.read("errors.txt").find(waiting_text) == std::string::npos) {
      if (clock_type::now() >= deadline || ended_ || folder_.has("build.txt"))
        return folder_.read("errors.txt").find(waiting_text) != std::string::npos;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  // Its exit status once it has ended (-1: it ran past the hang limit and was ended).
  int exit_status() {
    if (runner_.joinable()) runner_.join();
    return status_;
  }

private:
  t_environment_variable trace_{"VEK1_TRACE", "1"};  // set until the engine has surely started with it
  const t_instance_folder& folder_;
  std::thread runner_;
  std::atomic<bool> ended_{false};
  int status_ = -2;
};

}  // namespace engine_test
