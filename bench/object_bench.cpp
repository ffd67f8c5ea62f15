// Dispatch and object life-cycle costs of the object model, against a plain virtual call and the
// obvious std::map + std::list structure, in one run so that ratios can be read off directly.
#include <list>
#include <map>
#include <memory>

#include <benchmark/benchmark.h>

#include "counting_alloc.h"
#include "virtual_floor.h"
#include "object/h_object.h"

namespace {

constexpr int32_t msg_a = 100, msg_b = 101, msg_c = 102, msg_none = 200;

core::t_result touch(h_object* self, void*) {
  ++self->tag;
  return core::res_ok;
}

const t_handler_row extra_rows[] = {{msg_a, touch, false}, {msg_b, touch, false}, {msg_c, touch, false}};

class bench_object : public h_object {
public:
  bench_object() : h_object(nullptr, "i_bench:object", 0) { register_handlers(extra_rows); }
};

void virtual_call(benchmark::State& state) {
  std::unique_ptr<bench::i_callee> through(bench::make_callee());
  for (auto _ : state) benchmark::DoNotOptimize(through->call(msg_b, nullptr));
}
BENCHMARK(virtual_call);

// Dispatch of one message number to an object of the given class, through its virtual table.
template <class object_type, int32_t msg>
void dispatch_to(benchmark::State& state) {
  object_type object;
  i_object* through = &object;
  for (auto _ : state) {
    benchmark::DoNotOptimize(through);
    benchmark::DoNotOptimize(through->dispatch(msg, nullptr));
  }
}
BENCHMARK_TEMPLATE(dispatch_to, bench_object, msg_b)->Name("dispatch_one_handler");
BENCHMARK_TEMPLATE(dispatch_to, bench_object, msg_none)->Name("dispatch_no_handler");

// The straightforward structure: an ordered map of message numbers to linked lists of handlers.
class map_list_object : public i_object {
public:
  std::map<int32_t, std::list<t_handler>> handlers;
  std::string name = "i_bench:object";
  uint32_t tag = 0;
  map_list_object() {
    for (int32_t msg : std::initializer_list<int32_t>{msg_link, msg_save, msg_set_tag, msg_add_ref, msg_release, msg_a, msg_b, msg_c})
      handlers[msg].push_back(touch_map);
  }
  static core::t_result touch_map(h_object*, void*) { return core::res_ok; }
  core::t_result dispatch(int32_t msg, void* arg) override {
    const auto chain = handlers.find(msg);
    if (chain == handlers.end()) return core::res_unhandled;
    core::t_result result = core::res_ok;
    for (t_handler handler : chain->second) {
      result = handler(nullptr, arg);
      if (result == core::res_stop) break;
    }
    ++tag;
    return result;
  }
};

BENCHMARK_TEMPLATE(dispatch_to, map_list_object, msg_b)->Name("map_list_dispatch_one_handler");

template <class object_type>
void create_destroy(benchmark::State& state) {
  const std::size_t before = bench::heap_bytes();
  for (auto _ : state) {
    auto* object = new object_type();
    benchmark::DoNotOptimize(object);
    delete object;
  }
  state.counters["heap_bytes"] = benchmark::Counter(
      static_cast<double>(bench::heap_bytes() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK_TEMPLATE(create_destroy, bench_object)->Name("create_destroy_8_rows");
BENCHMARK_TEMPLATE(create_destroy, map_list_object)->Name("map_list_create_destroy_8_rows");

}  // namespace
