// Reloading a module at scale: N state fixture objects (a 16-byte name, two links, 16 bytes of
// state) of the module bench_state, reloaded through message 32 (the file copied and loaded again,
// every object saved to memory, removed, made again from its block, all relinked), against the
// same objects saved to a program cache file, removed, loaded back and relinked, in the same run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "state_fixture.h"

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

std::unique_ptr<h_obj_man> manager_with(size_t n) {
  auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_STATE_MODULES);
  char text[32];
  const auto name = [&](size_t i) {
    std::snprintf(text, sizeof text, "i_state:o%07zu", i % n);
    return std::string(text);
  };
  for (size_t i = 0; i < n; ++i) {
    h_msg_create request(name(i), nullptr, nullptr, true, 0);
    manager->dispatch(msg_create, &request);
    t_state state{static_cast<uint32_t>(i), static_cast<uint32_t>(i * 3), {}};
    request.object->dispatch(msg_state_set, &state);
    t_state_link a{name(i + 1), 0};
    t_state_link b{name(i + 7), 0};
    request.object->dispatch(msg_state_link, &a);
    request.object->dispatch(msg_state_link, &b);
  }
  manager->broadcast(msg_link, nullptr, nullptr);
  return manager;
}

void report(benchmark::State& state, double seconds) {
  state.counters["ms"] = seconds / static_cast<double>(state.iterations()) * 1e3;
  state.counters["us_per_object"] =
      seconds / static_cast<double>(state.iterations()) / static_cast<double>(state.range(0)) * 1e6;
}

void reload_module(benchmark::State& state) {
  auto manager = manager_with(static_cast<size_t>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    h_msg_reload request("bench_state");
    const auto start = clock_type::now();
    const core::t_result result = manager->dispatch(msg_reload_module, &request);
    seconds += seconds_since(start);
    if (result != core::res_ok || request.with_state != static_cast<uint32_t>(state.range(0)))
      state.SkipWithError(("reload failed: " + request.reason).c_str());
  }
  report(state, seconds);
}

// The file goes to the disk at every save (as every save of the manager does).
void save_remove_load(benchmark::State& state) {
  auto manager = manager_with(static_cast<size_t>(state.range(0)));
  std::random_device seed;
  const fs::path folder = fs::temp_directory_path() / ("vek1_reload_bench_" + std::to_string(seed()));
  fs::create_directories(folder);
  const std::string file = (folder / "reload.prc").string();
  double seconds = 0;
  for (auto _ : state) {
    const auto start = clock_type::now();
    manager->save_cache(file, nullptr, nullptr);
    manager->broadcast(msg_destroy, nullptr, nullptr);
    const core::t_result result = manager->load_cache(file, nullptr, 0, nullptr);
    manager->broadcast(msg_link, nullptr, nullptr);
    seconds += seconds_since(start);
    if (result != core::res_ok) state.SkipWithError("load failed");
  }
  report(state, seconds);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void unit(benchmark::internal::Benchmark* benchmark) { benchmark->Unit(benchmark::kMillisecond)->UseRealTime(); }

}  // namespace

BENCHMARK(reload_module)->Apply(unit)->Arg(10000)->Iterations(20);
BENCHMARK(save_remove_load)->Apply(unit)->Arg(10000)->Iterations(20);
BENCHMARK(reload_module)->Apply(unit)->Arg(100000)->Iterations(5);
BENCHMARK(save_remove_load)->Apply(unit)->Arg(100000)->Iterations(5);
