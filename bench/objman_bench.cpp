// The object manager at scale: N objects created by msg_create with a descriptor naming two
// groups, each found by find_object in random order, and all destroyed by the manager's
// destructor; the same with an own group holding one child per object; a chain of own groups, each
// object created on behalf of the one before; and, as the floor, a bare std::map doing the insert,
// find and erase of the same names. Figures are microseconds per object. Apart from those, the
// removal of one object that is a member of G groups, in microseconds per group.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"

namespace {

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

struct workload {
  std::vector<std::string> names;        // object names
  std::vector<std::string> descriptors;  // the names with two groups
  std::vector<size_t> order;             // random order for the finds
  explicit workload(size_t n) {
    char text[48];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(text, sizeof text, "i_bench:object_%07zu", i);
      names.emplace_back(text);
      descriptors.push_back(names.back() + ",scene, hud");
    }
    order.resize(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::shuffle(order.begin(), order.end(), std::mt19937_64(42));
  }
};

void report(benchmark::State& state, size_t objects, double create, double find, double destroy) {
  const double per = 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(objects);
  state.counters["create_us"] = create * per;
  state.counters["find_us"] = find * per;
  state.counters["destroy_us"] = destroy * per;
  state.counters["create_destroy_us"] = (create + destroy) * per;
}

void manager_objects(benchmark::State& state, bool own_groups) {
  const workload work(static_cast<size_t>(state.range(0)));
  double create = 0, find = 0, destroy = 0;
  size_t objects = 0;
  for (auto _ : state) {
    auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_MODULES);
    auto start = clock_type::now();
    for (size_t i = 0; i < work.names.size(); ++i) {
      h_msg_create request(work.descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
      if (own_groups) {
        h_msg_create child(work.names[i] + "_child", request.object, nullptr, true, 0);
        manager->dispatch(msg_create, &child);
      }
    }
    create += seconds_since(start);
    objects = manager->groups["all"].members.size();

    start = clock_type::now();
    h_object* found = nullptr;
    for (size_t i : work.order) {
      manager->find_object(work.names[i], &found);
      benchmark::DoNotOptimize(found);
    }
    find += seconds_since(start);

    start = clock_type::now();
    manager.reset();
    destroy += seconds_since(start);
  }
  report(state, objects, create, find * static_cast<double>(objects) / static_cast<double>(work.names.size()), destroy);
  state.counters["objects"] = static_cast<double>(objects);
}

void manager_plain(benchmark::State& state) { manager_objects(state, false); }
void manager_own_groups(benchmark::State& state) { manager_objects(state, true); }

// The first object's removal takes the whole chain with it, one own group deeper for each object.
void manager_chain(benchmark::State& state) {
  const workload work(static_cast<size_t>(state.range(0)));
  double create = 0, destroy = 0;
  for (auto _ : state) {
    auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_MODULES);
    auto start = clock_type::now();
    h_object* holder = nullptr;
    for (const auto& name : work.names) {
      h_msg_create request(name, holder, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
      holder = request.object;
    }
    create += seconds_since(start);
    start = clock_type::now();
    manager.reset();
    destroy += seconds_since(start);
  }
  report(state, work.names.size(), create, 0, destroy);
}

void removal_from_groups(benchmark::State& state) {
  const size_t count = static_cast<size_t>(state.range(0));
  std::vector<std::string> group_names;
  char text[32];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, "group_%07zu", i);
    group_names.emplace_back(text);
  }
  double remove = 0;
  for (auto _ : state) {
    auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_MODULES);
    h_msg_create request("i_bench:member", nullptr, nullptr, true, 0);
    manager->dispatch(msg_create, &request);
    for (const auto& group : group_names) manager->add_to_group(request.object, &group);
    const auto start = clock_type::now();
    manager->remove_from_group(request.object, nullptr);
    remove += seconds_since(start);
  }
  state.counters["remove_us_per_group"] =
      remove * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(count);
}

void bare_map(benchmark::State& state) {
  const workload work(static_cast<size_t>(state.range(0)));
  double create = 0, find = 0, destroy = 0;
  for (auto _ : state) {
    std::map<std::string, h_object*> map;
    auto start = clock_type::now();
    for (const auto& name : work.names) map.emplace(name, nullptr);
    create += seconds_since(start);
    start = clock_type::now();
    for (size_t i : work.order) benchmark::DoNotOptimize(map.find(work.names[i]));
    find += seconds_since(start);
    start = clock_type::now();
    for (const auto& name : work.names) map.erase(name);
    destroy += seconds_since(start);
  }
  report(state, work.names.size(), create, find, destroy);
}

// Fewer rounds for the larger sizes; the small ones repeat so that their figures settle.
void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Unit(benchmark::kMillisecond);
}
BENCHMARK(bare_map)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(bare_map)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(bare_map)->Apply(sizes)->Arg(1000000)->Iterations(1);
BENCHMARK(manager_plain)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(manager_plain)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(manager_plain)->Apply(sizes)->Arg(1000000)->Iterations(1);
BENCHMARK(manager_own_groups)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(manager_own_groups)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(manager_own_groups)->Apply(sizes)->Arg(1000000)->Iterations(1);
BENCHMARK(manager_chain)->Apply(sizes)->Arg(10000)->Iterations(10);
BENCHMARK(removal_from_groups)->Apply(sizes)->Arg(1000)->Iterations(30);
BENCHMARK(removal_from_groups)->Apply(sizes)->Arg(10000)->Iterations(10);
BENCHMARK(removal_from_groups)->Apply(sizes)->Arg(100000)->Iterations(1);

}  // namespace
