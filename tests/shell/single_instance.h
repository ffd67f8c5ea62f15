// What the single-instance tests share: a folder ready for an instance, and how long to wait.
#pragma once

#include <chrono>
#include <thread>

#include "engine.h"

namespace engine_test {

using clock_type = std::chrono::steady_clock;

// Long enough for a second instance to be in its wait for sure: process start under Wine is slow.
#ifdef _WIN32
inline constexpr auto settle = 5s;
#else
inline constexpr auto settle = 3 * wait_slice;
#endif

using SingleInstance = EngineTest;

// A folder with the fixture module in its default module folder.
struct t_instance_folder : t_fixture_folder {
  t_instance_folder() { place_fixture("fixture_alpha", "bin/alpha.dll"); }
  void go() const { write("go.txt", ""); }
};

}  // namespace engine_test
