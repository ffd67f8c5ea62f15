// The object manager at scale against the hash maps and the tree it stands on: creation plus
// destruction, lookups on "all", by "name, group" and misses, at 10^4, 10^5 and 10^6 objects.
// Names are realistic (22 characters, past the small-string buffer), every insertion and every
// lookup goes in its own random order, and every row repeats until it has lasted 0.2 s. Apart
// from those, the removal cascades: the manager's shutdown with and without an own group holding
// a child per object, a chain of own groups, and the removal of one object from G groups.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(VEK_BENCH_ABSL)
#include "absl/container/flat_hash_map.h"
#endif

#include "counting_alloc.h"
#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/open_table.h"

namespace {

constexpr double min_seconds = 0.2;

struct workload {
  std::vector<std::string> names;        // "i_bench:object_0000001"
  std::vector<std::string> descriptors;  // the names with two groups besides "all"
  std::vector<std::string> in_group;     // "name, scene": a lookup in one named group
  std::vector<std::string> misses;       // names of the same length that no object has
  std::vector<size_t> insert_order;
  std::vector<size_t> lookup_order;
  explicit workload(size_t n) {
    char text[48];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(text, sizeof text, "i_bench:object_%07zu", i);
      names.emplace_back(text);
      descriptors.push_back(names.back() + ",scene, hud");
      in_group.push_back(names.back() + ", scene");
      std::snprintf(text, sizeof text, "i_bench:absent_%07zu", i);
      misses.emplace_back(text);
    }
    insert_order.resize(n);
    std::iota(insert_order.begin(), insert_order.end(), size_t{0});
    lookup_order = insert_order;
    std::shuffle(insert_order.begin(), insert_order.end(), std::mt19937_64(42));
    std::shuffle(lookup_order.begin(), lookup_order.end(), std::mt19937_64(43));
  }
};

const workload& work_for(benchmark::State& state) {
  static std::map<int64_t, std::unique_ptr<workload>> made;
  auto& slot = made[state.range(0)];
  if (!slot) slot = std::make_unique<workload>(static_cast<size_t>(state.range(0)));
  return *slot;
}

void per_object(benchmark::State& state, size_t n, size_t bytes, size_t allocations) {
  const double objects = static_cast<double>(n) * static_cast<double>(state.iterations());
  state.counters["per_object"] = benchmark::Counter(static_cast<double>(n),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
  state.counters["allocs"] = static_cast<double>(allocations) / objects;
  state.counters["heap_bytes"] = static_cast<double>(bytes) / objects;
}

// ---- creation plus destruction -----------------------------------------------------------------

std::unique_ptr<h_obj_man> new_manager() { return std::make_unique<h_obj_man>("", VEK_BENCH_MODULES); }

// The lookups of names in the manager's index of records so far, where it counts them (0 for a
// build that does not).
template <class table_type>
double name_lookups(const table_type& table) {
  if constexpr (requires { table.record_lookups(); }) {
    return static_cast<double>(table.record_lookups());
  } else {
    return 0;
  }
}

// msg_create of every name with two groups, then every object destroyed through "all"; the
// manager's own start and shutdown are left out.
void create_destroy_manager(benchmark::State& state) {
  const workload& work = work_for(state);
  size_t bytes = 0, allocations = 0;
  double create_lookups = 0, destroy_lookups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto manager = new_manager();
    const size_t bytes_before = bench::heap_bytes(), calls_before = bench::heap_allocations();
    state.ResumeTiming();
    const double lookups_before = name_lookups(manager->group_table());
    for (size_t i : work.insert_order) {
      h_msg_create request(work.descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    bytes += bench::heap_bytes() - bytes_before;
    allocations += bench::heap_allocations() - calls_before;
    const double lookups_between = name_lookups(manager->group_table());
    manager->broadcast(msg_destroy, nullptr, nullptr);
    create_lookups += lookups_between - lookups_before;
    destroy_lookups += name_lookups(manager->group_table()) - lookups_between;
    state.PauseTiming();
    if (!manager->group_table().groups().count("scene") || manager->group_table().groups().count("all")) state.SkipWithError("objects not filed");
    manager.reset();
    state.ResumeTiming();
  }
  per_object(state, work.names.size(), bytes, allocations);
  const double objects = static_cast<double>(work.names.size()) * static_cast<double>(state.iterations());
  state.counters["lookups_create"] = create_lookups / objects;
  state.counters["lookups_destroy"] = destroy_lookups / objects;
}

// Settles what the heap was left with by the frees so far (glibc keeps small freed blocks apart
// and merges them later, at some allocation's expense), so that a row pays for its own frees.
void settle_heap() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

// msg_create of every name into "all" alone, in random or in ascending order, then the manager's
// shutdown with the merging of the blocks it freed: the cost of the order of arrival to the
// manager. The names are laid out in the order they arrive in, so that reading them costs the
// same in both orders.
void create_in_order(benchmark::State& state, bool shuffled) {
  const workload& work = work_for(state);
  std::vector<std::string> names;
  names.reserve(work.names.size());
  for (size_t i = 0; i < work.names.size(); ++i) names.push_back(work.names[shuffled ? work.insert_order[i] : i]);
  double create = 0, destroy = 0;
  for (auto _ : state) {
    auto manager = new_manager();
    settle_heap();
    auto start = std::chrono::steady_clock::now();
    for (const std::string& name : names) {
      h_msg_create request(name, nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    create += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (manager->group_table().groups().at("all").size() != names.size()) state.SkipWithError("objects not filed");
    start = std::chrono::steady_clock::now();
    manager.reset();
    settle_heap();
    destroy += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  const double per = 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(names.size());
  state.counters["create_us"] = create * per;
  state.counters["destroy_us"] = destroy * per;
}

void create_random_order(benchmark::State& state) { create_in_order(state, true); }
void create_ascending_order(benchmark::State& state) { create_in_order(state, false); }

// The peer: a new object per name, filed into three maps (as "all" and two groups), then taken
// out of all three and deleted. Allocations are counted for the filing, as for the manager. A map
// keyed by std::string copies the name into each; one keyed by std::string_view keys by the
// object's own name, which outlives its entries.
template <class map_type>
void create_destroy_peer(benchmark::State& state) {
  const workload& work = work_for(state);
  size_t bytes = 0, allocations = 0;
  std::vector<h_object*> objects(work.names.size());
  for (auto _ : state) {
    map_type all, scene, hud;
    const size_t bytes_before = bench::heap_bytes(), calls_before = bench::heap_allocations();
    for (size_t i : work.insert_order) {
      auto* object = new h_object(nullptr, work.names[i], 0);
      objects[i] = object;
      all.emplace(object->name, object);
      scene.emplace(object->name, object);
      hud.emplace(object->name, object);
    }
    bytes += bench::heap_bytes() - bytes_before;
    allocations += bench::heap_allocations() - calls_before;
    for (size_t i : work.insert_order) {
      const std::string& name = work.names[i];
      scene.erase(name);
      hud.erase(name);
      all.erase(name);
      delete objects[i];
    }
  }
  per_object(state, work.names.size(), bytes, allocations);
}

// ---- the name hash and the lookups each step takes ------------------------------------------------

// The names of each numbered family, made the way a program numbers them.
const char* const numbered_families[] = {"i_bench:object_%07zu", "i_sprite:enemy_%zu", "i_bench:o_%zu", "i_a:%zu"};

// The names of one family hashed and filed into a linear-probing table at most half full, as the
// indexes file them (the home slot is the hash's low bits): probes_per_lookup is the mean length
// of a successful search there (a random hash gives about 1.3 to 1.5, a weak last step more than 4).
void name_hash_probes(benchmark::State& state) {
  const char* const pattern = numbered_families[state.range(0)];
  const size_t count = static_cast<size_t>(state.range(1));
  std::vector<std::string> names;
  char text[64];
  for (size_t i = 0; i < count; ++i) {
    std::snprintf(text, sizeof text, pattern, i);
    names.emplace_back(text);
  }
  size_t size = 16;
  while (count * 2 > size) size *= 2;
  std::vector<bool> taken(size);
  size_t probes = 0;
  for (auto _ : state) {
    std::fill(taken.begin(), taken.end(), false);
    probes = 0;
    for (const std::string& name : names) {
      size_t at = name_hash(name) & (size - 1);
      for (++probes; taken[at]; ++probes) at = (at + 1) & (size - 1);
      taken[at] = true;
    }
  }
  state.SetLabel(pattern);
  state.counters["probes_per_lookup"] = static_cast<double>(probes) / static_cast<double>(count);
  state.counters["per_name"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate |
                                                                            benchmark::Counter::kInvert);
}

// The lookups of names in the index of records that each kind of step takes, per step, over N
// objects: a creation in none to eleven groups, a creation sent by a holder (joining its own
// group), a second request for an object that exists, leaving one group, leaving "all", and the
// destruction by broadcast of holders with a child each in their own groups (per object
// destroyed). The goal is one for each creation and each removal, and at most one per object
// destroyed.
void lookups_per_step(benchmark::State& state) {
  const workload& work = work_for(state);
  const size_t n = work.names.size();
  const std::string lists[] = {"", ",scene", ",scene, hud", ",a,b,c,d,e,f,g,h,i,j,k"};
  const std::string scene = "scene";
  double create = 0, create_sent = 0, again = 0, leave_group = 0, leave_all = 0, destroy = 0;
  size_t left = 0;  // objects that left one group
  for (auto _ : state) {
    auto manager = new_manager();
    const auto& table = manager->group_table();
    std::vector<h_object*> made(n);
    double before = name_lookups(table);
    for (size_t i : work.insert_order) {
      h_msg_create request(work.names[i] + lists[i % 4], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
      made[i] = request.object;
    }
    create += name_lookups(table) - before;
    before = name_lookups(table);
    for (size_t i : work.insert_order) {
      h_msg_create request(work.names[i] + ",later", nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    again += name_lookups(table) - before;
    before = name_lookups(table);
    for (size_t i = 1; i < n; i += 4, ++left) manager->remove_from_group(made[i], &scene);
    leave_group += name_lookups(table) - before;
    before = name_lookups(table);
    for (size_t i : work.insert_order) manager->remove_from_group(made[i], nullptr);
    leave_all += name_lookups(table) - before;
    for (size_t i : work.insert_order) {
      h_msg_create request(work.descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
      before = name_lookups(table);
      h_msg_create child(work.names[i] + "_child", request.object, nullptr, true, 0);
      manager->dispatch(msg_create, &child);
      create_sent += name_lookups(table) - before;
    }
    before = name_lookups(table);
    manager->broadcast(msg_destroy, nullptr, nullptr);
    destroy += (name_lookups(table) - before) / 2;
    if (table.all() != nullptr && !table.all()->empty()) state.SkipWithError("objects left");
  }
  const double steps = static_cast<double>(state.iterations()) * static_cast<double>(n);
  state.counters["lookups_create"] = create / steps;
  state.counters["lookups_create_sent"] = create_sent / steps;
  state.counters["lookups_create_existing"] = again / steps;
  state.counters["lookups_leave_group"] = leave_group / static_cast<double>(left);
  state.counters["lookups_leave_all"] = leave_all / steps;
  state.counters["lookups_destroy"] = destroy / steps;
}

// ---- removal cascades ---------------------------------------------------------------------------

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// Microseconds per object for the creation and for the manager's shutdown, which destroys them.
void report_cascade(benchmark::State& state, size_t objects, double create, double destroy) {
  const double per = 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(objects);
  state.counters["create_us"] = create * per;
  state.counters["destroy_us"] = destroy * per;
  state.counters["objects"] = static_cast<double>(objects);
}

// N objects by msg_create with two groups, each (with own_groups) with a child in its own group,
// then all destroyed by the manager's shutdown.
void shutdown_manager(benchmark::State& state, bool own_groups) {
  const workload& work = work_for(state);
  double create = 0, destroy = 0;
  size_t objects = 0;
  for (auto _ : state) {
    auto manager = new_manager();
    auto start = clock_type::now();
    for (size_t i : work.insert_order) {
      h_msg_create request(work.descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
      if (own_groups) {
        h_msg_create child(work.names[i] + "_child", request.object, nullptr, true, 0);
        manager->dispatch(msg_create, &child);
      }
    }
    create += seconds_since(start);
    objects = manager->group_table().groups().at("all").size();
    start = clock_type::now();
    manager.reset();
    destroy += seconds_since(start);
  }
  report_cascade(state, objects, create, destroy);
}

void shutdown_plain(benchmark::State& state) { shutdown_manager(state, false); }
void shutdown_own_groups(benchmark::State& state) { shutdown_manager(state, true); }

// The first object's removal takes the whole chain with it, one own group deeper for each object.
void manager_chain(benchmark::State& state) {
  const workload& work = work_for(state);
  double create = 0, destroy = 0;
  for (auto _ : state) {
    auto manager = new_manager();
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
  report_cascade(state, work.names.size(), create, destroy);
}

// One object, a member of G groups, leaving "all".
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
    auto manager = new_manager();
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

// ---- lookups -----------------------------------------------------------------------------------

enum lookup_kind { hit_all, hit_group, miss };

const std::vector<std::string>& texts(const workload& work, lookup_kind kind) {
  return kind == hit_all ? work.names : kind == hit_group ? work.in_group : work.misses;
}

// The lookup rows of one size share one manager filled with that size's objects.
std::unique_ptr<h_obj_man> lookup_manager;

h_obj_man& filled_manager(const workload& work) {
  static const workload* filled_with = nullptr;
  std::unique_ptr<h_obj_man>& manager = lookup_manager;
  if (filled_with != &work) {
    manager.reset();
    manager = new_manager();
    // Its objects must go before the statics of the modules it loaded, which are destroyed at exit
    // in the reverse order of their loading: an exit handler registered after the load runs first.
    std::atexit([] { lookup_manager.reset(); });
    for (size_t i : work.insert_order) {
      h_msg_create request(work.descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    filled_with = &work;
  }
  return *manager;
}

template <lookup_kind kind>
void find_manager(benchmark::State& state) {
  const workload& work = work_for(state);
  h_obj_man* const manager = &filled_manager(work);
  const auto& lookups = texts(work, kind);
  size_t at = 0, found_count = 0;
  h_object* found = nullptr;
  for (auto _ : state) {
    const std::string& text = lookups[work.lookup_order[at]];
    if (++at == lookups.size()) at = 0;
    found_count += manager->find_object(text, &found) == core::res_ok;
    benchmark::DoNotOptimize(found);
  }
  if ((found_count != 0) != (kind != miss)) state.SkipWithError("wrong lookup results");
}

template <class map_type, lookup_kind kind>
void find_peer(benchmark::State& state) {
  const workload& work = work_for(state);
  map_type map;
  std::vector<std::unique_ptr<h_object>> objects;
  for (size_t i : work.insert_order) {
    objects.push_back(std::make_unique<h_object>(nullptr, work.names[i], 0));
    map.emplace(objects.back()->name, objects.back().get());
  }
  const auto& lookups = kind == miss ? work.misses : work.names;
  size_t at = 0, found_count = 0;
  for (auto _ : state) {
    const std::string& text = lookups[work.lookup_order[at]];
    if (++at == lookups.size()) at = 0;
    const auto hit = map.find(text);
    found_count += hit != map.end();
    benchmark::DoNotOptimize(hit);
  }
  if ((found_count != 0) != (kind != miss)) state.SkipWithError("wrong lookup results");
}

// ---- resident memory ---------------------------------------------------------------------------

size_t status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string key = field;
  while (std::getline(status, line))
    if (line.compare(0, key.size(), key) == 0) return static_cast<size_t>(std::stoull(line.substr(key.size())));
  return 0;
}

// The growth of the peak resident size while N objects are created into "all" and the first
// `groups` of "scene" and "hud", over an empty manager (run each row in a process of its own:
// memory that earlier rows freed would be reused and hide the growth).
void resident_manager(benchmark::State& state) {
  const workload& work = work_for(state);
  const int64_t groups = state.range(1);
  std::vector<std::string> descriptors;
  for (const std::string& name : work.names)
    descriptors.push_back(groups == 0 ? name : groups == 1 ? name + ",scene" : name + ",scene, hud");
  double per = 0;
  for (auto _ : state) {
    auto manager = new_manager();
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
    const size_t before = status_kb("VmRSS:");
    for (size_t i : work.insert_order) {
      h_msg_create request(descriptors[i], nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    per = static_cast<double>(status_kb("VmHWM:") - before) * 1024.0 / static_cast<double>(work.names.size());
  }
  state.counters["resident_bytes"] = per;
}

// ---- broadcast ---------------------------------------------------------------------------------

// msg_add_ref, which the base table handles, broadcast to every object of "all": the walk over the
// group and one dispatch per member. per_member is the time of one member.
void broadcast_to_all(benchmark::State& state) {
  const workload& work = work_for(state);
  auto manager = new_manager();
  for (size_t i : work.insert_order) {
    h_msg_create request(work.names[i], nullptr, nullptr, true, 0);
    manager->dispatch(msg_create, &request);
  }
  for (auto _ : state) manager->broadcast(msg_add_ref, nullptr, nullptr);
  state.counters["per_member"] = benchmark::Counter(static_cast<double>(work.names.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

using std_map = std::map<std::string, h_object*>;
using std_unordered_map = std::unordered_map<std::string, h_object*>;
#if defined(VEK_BENCH_ABSL)
using absl_map = absl::flat_hash_map<std::string, h_object*>;
// The honest floor: keys are views of the object's own name, so a filing allocates no text.
using absl_view_map = absl::flat_hash_map<std::string_view, h_object*>;
#endif

// Registered size by size, each manager row beside its peers, so that the rows compared with one
// another run close together in time.
const bool registered = [] {
  const auto add = [](const char* name, void (*run)(benchmark::State&), int64_t n) {
    benchmark::RegisterBenchmark(name, run)->Arg(n)->MinTime(min_seconds)->Unit(benchmark::kMicrosecond);
  };
  for (const int64_t n : {10000, 100000, 1000000}) {
    add("create_destroy_manager", create_destroy_manager, n);
#if defined(VEK_BENCH_ABSL)
    add("create_destroy_absl", create_destroy_peer<absl_map>, n);
    add("create_destroy_absl_view", create_destroy_peer<absl_view_map>, n);
#endif
    add("create_destroy_std_unordered_map", create_destroy_peer<std_unordered_map>, n);
    add("create_destroy_std_map", create_destroy_peer<std_map>, n);
  }
  for (const int64_t n : {10000, 100000, 1000000}) {
    add("find_manager_all", find_manager<hit_all>, n);
    add("find_manager_name_group", find_manager<hit_group>, n);
#if defined(VEK_BENCH_ABSL)
    add("find_absl", find_peer<absl_map, hit_all>, n);
#endif
    add("find_std_unordered_map", find_peer<std_unordered_map, hit_all>, n);
    add("find_std_map", find_peer<std_map, hit_all>, n);
    add("find_manager_miss", find_manager<miss>, n);
#if defined(VEK_BENCH_ABSL)
    add("find_absl_miss", find_peer<absl_map, miss>, n);
#endif
    add("find_std_unordered_map_miss", find_peer<std_unordered_map, miss>, n);
    add("find_std_map_miss", find_peer<std_map, miss>, n);
  }
  // The cascades: a fixed number of rounds, fewer for the larger sizes.
  const auto rounds = [](const char* name, void (*run)(benchmark::State&), int64_t n, int64_t iterations) {
    benchmark::RegisterBenchmark(name, run)->Arg(n)->Iterations(iterations)->Unit(benchmark::kMillisecond);
  };
  for (const auto& [n, iterations] : {std::pair<int64_t, int64_t>{10000, 30}, {100000, 5}, {1000000, 1}}) {
    rounds("shutdown_plain", shutdown_plain, n, iterations);
    rounds("shutdown_own_groups", shutdown_own_groups, n, iterations);
  }
  for (const auto& [n, iterations] : {std::pair<int64_t, int64_t>{100000, 5}, {1000000, 1}}) {
    rounds("create_random_order", create_random_order, n, iterations);
    rounds("create_ascending_order", create_ascending_order, n, iterations);
  }
  for (const int64_t n : {1000, 100000})
    benchmark::RegisterBenchmark("broadcast_to_all", broadcast_to_all)->Arg(n)->MinTime(min_seconds)->Unit(benchmark::kMicrosecond);
  rounds("manager_chain", manager_chain, 10000, 10);
  rounds("lookups_per_step", lookups_per_step, 10000, 3);
  for (int64_t family = 0; family < int64_t(std::size(numbered_families)); ++family)
    for (const int64_t n : {100000, 1000000})
      benchmark::RegisterBenchmark("name_hash_probes", name_hash_probes)->Args({family, n})->MinTime(min_seconds)->Unit(benchmark::kMillisecond);
  rounds("removal_from_groups", removal_from_groups, 1000, 30);
  rounds("removal_from_groups", removal_from_groups, 10000, 10);
  rounds("removal_from_groups", removal_from_groups, 100000, 1);
  for (const int64_t groups : {0, 1, 2})
    benchmark::RegisterBenchmark("resident_manager", resident_manager)
        ->Args({1000000, groups})
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  return true;
}();

}  // namespace
