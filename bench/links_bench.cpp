// Link queries at scale. create_with_dependencies over a chain and over a wide tree (fan-out
// 100) of N objects with critical links, per object, from a fresh manager each round; and
// list_unresolved_links over a group of N members with two links each (one resolves, one does
// not), against the same find_object calls made directly. The floor for the closure is the same
// objects made by msg_create alone. Message 4 broadcast to the same kind of group, per member; and
// msg_create for an interface that no factory makes, per request. Figures are microseconds per
// object.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"

namespace {

// Processor time, not wall time: the figures are ratios within one run, and on a shared machine
// the wall clock also counts the other programs.
std::clock_t now() { return std::clock(); }

double seconds_since(std::clock_t start) {
  return static_cast<double>(now() - start) / CLOCKS_PER_SEC;
}

std::string first_of(const char* interface_name, int64_t total) {
  char text[64];
  std::snprintf(text, sizeof text, "%s:%lld.0", interface_name, static_cast<long long>(total));
  return text;
}

void closure(benchmark::State& state, const char* interface_name) {
  const int64_t total = state.range(0);
  const std::string start = first_of(interface_name, total);
  double spent = 0;
  size_t objects = 0;
  for (auto _ : state) {
    auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_MODULES);
    t_string_list failed;
    const auto begin = now();
    manager->create_with_dependencies(start, failed);
    spent += seconds_since(begin);
    objects = manager->group_table().groups().at("all").size();
    if (!failed.empty() || objects != static_cast<size_t>(total)) state.SkipWithError("closure incomplete");
    manager.reset();
  }
  state.counters["closure_us"] = spent * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(total);
  state.counters["objects"] = static_cast<double>(objects);
}

void closure_chain(benchmark::State& state) { closure(state, "i_chain"); }
void closure_wide_tree(benchmark::State& state) { closure(state, "i_tree"); }

// The floor: the same objects made by msg_create one by one, in the order the closure makes them
// (index order, for the chain and for the tree alike), with no closure around them.
void creation_floor(benchmark::State& state, const char* interface_name) {
  const int64_t total = state.range(0);
  std::vector<std::string> descriptors;
  char text[64];
  for (int64_t i = 0; i < total; ++i) {
    std::snprintf(text, sizeof text, "%s:%lld.%lld", interface_name, static_cast<long long>(total),
                  static_cast<long long>(i));
    descriptors.emplace_back(text);
  }
  double spent = 0;
  for (auto _ : state) {
    auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_MODULES);
    const auto begin = now();
    for (const auto& descriptor : descriptors) {
      h_msg_create request(descriptor, nullptr, nullptr, true, 0);
      manager->dispatch(msg_create, &request);
    }
    spent += seconds_since(begin);
    manager.reset();
  }
  state.counters["create_us"] = spent * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(total);
}

void floor_chain(benchmark::State& state) { creation_floor(state, "i_chain"); }
void floor_wide_tree(benchmark::State& state) { creation_floor(state, "i_tree"); }

// N members of the interface in the group "pairs".
void fill_pairs(h_obj_man& manager, const char* interface_name, int64_t total) {
  char text[64];
  for (int64_t i = 0; i < total; ++i) {
    std::snprintf(text, sizeof text, "%s:%lld.%lld, pairs", interface_name, static_cast<long long>(total),
                  static_cast<long long>(i));
    h_msg_create request(text, nullptr, nullptr, true, 0);
    manager.dispatch(msg_create, &request);
  }
}

// One manager holding N members in the group "pairs"; each round lists the unresolved links,
// then makes the same find_object calls on the same link names in the same order. The ratio is
// the figure to watch. i_pair members have one link that does not resolve (N entries), i_whole
// members none.
void unresolved_against_find(benchmark::State& state, const char* interface_name) {
  const int64_t total = state.range(0);
  h_obj_man manager("", VEK_BENCH_MODULES);
  fill_pairs(manager, interface_name, total);
  const std::string pairs = "pairs";
  // The members' own link names, in the order the listing meets them.
  std::vector<const std::string*> link_names;
  const t_group& group = manager.group_table().groups().at(pairs);
  for (const t_name_record* record : group.members())
    for (const auto& link : group.object_of(record)->links) link_names.push_back(&link.name);

  double listing = 0, finding = 0;
  size_t entries = 0;
  for (auto _ : state) {
    t_string_list names;
    auto begin = now();
    manager.list_unresolved_links(names, &pairs);
    listing += seconds_since(begin);
    entries = names.size();
    benchmark::DoNotOptimize(names.data());

    begin = now();
    int misses = 0;
    for (const std::string* name : link_names) misses += manager.find_object(*name, nullptr) != core::res_ok;
    finding += seconds_since(begin);
    benchmark::DoNotOptimize(misses);
  }
  const double per = 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(total);
  state.counters["unresolved_us"] = listing * per;
  state.counters["find_us"] = finding * per;
  state.counters["ratio"] = listing / finding;
  state.counters["entries"] = static_cast<double>(entries);
}

void unresolved_half(benchmark::State& state) { unresolved_against_find(state, "i_pair"); }
void unresolved_none(benchmark::State& state) { unresolved_against_find(state, "i_whole"); }

// Message 4 broadcast over a group of N members, as a load with start and the console's link send
// it: i_pair members each with one link that does not resolve, i_whole members whose links all do.
void link_group(benchmark::State& state, const char* interface_name) {
  const int64_t total = state.range(0);
  h_obj_man manager("", VEK_BENCH_MODULES);
  fill_pairs(manager, interface_name, total);
  const std::string pairs = "pairs";
  double spent = 0;
  for (auto _ : state) {
    const auto begin = now();
    manager.broadcast(msg_link, nullptr, &pairs);
    spent += seconds_since(begin);
  }
  state.counters["link_us"] = spent * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(total);
}

void link_half(benchmark::State& state) { link_group(state, "i_pair"); }
void link_whole(benchmark::State& state) { link_group(state, "i_whole"); }

// Creation that no factory serves: every factory is asked, and message 1 answers res_not_found.
void create_unserved(benchmark::State& state) {
  const int64_t total = state.range(0);
  h_obj_man manager("", VEK_BENCH_MODULES);
  std::vector<std::string> descriptors;
  char text[64];
  for (int64_t i = 0; i < total; ++i) {
    std::snprintf(text, sizeof text, "i_none:%lld", static_cast<long long>(i));
    descriptors.emplace_back(text);
  }
  double spent = 0;
  for (auto _ : state) {
    const auto begin = now();
    int unserved = 0;
    for (const auto& descriptor : descriptors) {
      h_msg_create request(descriptor, nullptr, nullptr, true, 0);
      unserved += manager.dispatch(msg_create, &request) == core::res_not_found;
    }
    spent += seconds_since(begin);
    if (unserved != total) state.SkipWithError("a creation was served");
  }
  state.counters["create_us"] = spent * 1e6 / static_cast<double>(state.iterations()) / static_cast<double>(total);
}

void sizes(benchmark::internal::Benchmark* benchmark) { benchmark->Unit(benchmark::kMillisecond); }
BENCHMARK(closure_chain)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(closure_chain)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(closure_wide_tree)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(closure_wide_tree)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(floor_chain)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(floor_chain)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(floor_wide_tree)->Apply(sizes)->Arg(10000)->Iterations(30);
BENCHMARK(floor_wide_tree)->Apply(sizes)->Arg(100000)->Iterations(5);
BENCHMARK(unresolved_half)->Apply(sizes)->Arg(100000)->Iterations(10);
BENCHMARK(unresolved_none)->Apply(sizes)->Arg(100000)->Iterations(10);
BENCHMARK(link_half)->Apply(sizes)->Arg(100000)->Iterations(10);
BENCHMARK(link_whole)->Apply(sizes)->Arg(100000)->Iterations(10);
BENCHMARK(create_unserved)->Apply(sizes)->Arg(100000)->Iterations(10);

}  // namespace
