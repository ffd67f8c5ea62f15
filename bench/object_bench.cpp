// Dispatch and object life-cycle costs of the object model, against a plain virtual call and the
// obvious std::map + std::list structure, in one run so that ratios can be read off directly.
#include <algorithm>
#include <list>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "counting_alloc.h"
#include "live_heap.h"
#include "virtual_floor.h"
#include "object/h_object.h"

namespace {

constexpr int32_t msg_a = 100, msg_b = 101, msg_c = 102, msg_none = 200;
// A realistic object name, longer than the small-string buffer.
const std::string object_name = "i_bench:object_0000001";

core::t_result touch(h_object* self, void*) {
  ++self->tag;
  return core::res_ok;
}

const t_handler_row extra_rows[] = {{msg_a, touch, false}, {msg_b, touch, false}, {msg_c, touch, false}};

class bench_object : public h_object {
public:
  bench_object() : h_object(nullptr, object_name, 0) { register_handlers(extra_rows); }
};

// Every run below repeats until it has lasted at least this long, so no figure rests on a few
// milliseconds.
constexpr double min_seconds = 0.2;

void virtual_call(benchmark::State& state) {
  std::unique_ptr<bench::i_callee> through(bench::make_callee());
  for (auto _ : state) benchmark::DoNotOptimize(through->call(msg_b, nullptr));
}
BENCHMARK(virtual_call)->MinTime(min_seconds);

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
BENCHMARK_TEMPLATE(dispatch_to, bench_object, msg_b)->Name("dispatch_one_handler")->MinTime(min_seconds);
BENCHMARK_TEMPLATE(dispatch_to, bench_object, msg_none)->Name("dispatch_no_handler")->MinTime(min_seconds);

// ---- a class table whose messages share buckets with the base messages -------------------------
// Its messages agree with the base table's (4, 5, 18, 19, 25) in their low bits, so with any
// table indexed by those bits every one of them meets a base message; the base messages 18, 19 and
// 25 are shadowed by the class's in turn.
const int32_t shared_messages[] = {12, 13, 20, 21, 26, 27, 33, 41};
const t_handler_row shared_rows[] = {{12, touch, false}, {13, touch, false}, {20, touch, false},
                                     {21, touch, false}, {26, touch, false}, {27, touch, false},
                                     {33, touch, false}, {41, touch, false}};

class shared_bucket_object : public h_object {
public:
  shared_bucket_object() : h_object(nullptr, object_name, 0) { register_handlers(shared_rows); }
};

void dispatch_shared_bucket(benchmark::State& state) {
  shared_bucket_object object;
  i_object* through = &object;
  const auto msg = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(through);
    benchmark::DoNotOptimize(through->dispatch(msg, nullptr));
  }
}
BENCHMARK(dispatch_shared_bucket)
    ->MinTime(min_seconds)
    ->ArgName("msg")
    ->Args({12})->Args({13})->Args({20})->Args({21})->Args({26})->Args({27})->Args({33})->Args({41})
    ->Args({msg_add_ref})->Args({msg_release})->Args({msg_set_tag});

// ---- a pool of objects in random order ---------------------------------------------------------
// 64 k objects, each on the free store as the manager makes them, visited in random order, so
// that every dispatch meets an object that is not in the nearest caches. The peer is a virtual
// call on the very same objects, whose target lies in another translation unit.
struct object_pool {
  static constexpr size_t size = 64 * 1024;
  std::vector<std::unique_ptr<bench::h_callable>> objects;
  std::vector<bench::h_callable*> order;
  object_pool() {
    for (size_t i = 0; i < size; ++i)
      objects.push_back(std::make_unique<bench::h_callable>(object_name, extra_rows, 3));
    for (const auto& object : objects) order.push_back(object.get());
    std::shuffle(order.begin(), order.end(), std::mt19937_64(7));
  }
};

object_pool& pool() {
  static object_pool shared;
  return shared;
}

void pool_virtual_call(benchmark::State& state) {
  auto& objects = pool().order;
  size_t at = 0;
  for (auto _ : state) {
    bench::h_callable* object = objects[at];
    at = (at + 1) & (object_pool::size - 1);
    benchmark::DoNotOptimize(object->call(msg_b, nullptr));
  }
}
BENCHMARK(pool_virtual_call)->MinTime(min_seconds);

void pool_dispatch(benchmark::State& state) {
  auto& objects = pool().order;
  size_t at = 0;
  for (auto _ : state) {
    i_object* object = objects[at];
    at = (at + 1) & (object_pool::size - 1);
    benchmark::DoNotOptimize(object->dispatch(msg_b, nullptr));
  }
}
BENCHMARK(pool_dispatch)->MinTime(min_seconds);

// ---- a large class table with spread message numbers -----------------------------------------
// N rows of distinct numbers drawn over the whole range, one handler each: far more messages than
// the first buckets hold, so nearly all of them are found by the table's own hash. A row builds
// the table on a new object and destroys it again; table_bytes is what the object keeps (its
// table, by the allocator's block sizes), peak_bytes the most in use while it was built, both per
// table, and the time is the build.
std::vector<t_handler_row> spread_rows(size_t count) {
  std::vector<int32_t> numbers;
  std::mt19937 random(2026);
  while (numbers.size() < count) {
    while (numbers.size() < count) numbers.push_back(static_cast<int32_t>(random()));
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  }
  std::shuffle(numbers.begin(), numbers.end(), random);
  std::vector<t_handler_row> rows;
  for (int32_t msg : numbers) rows.push_back({msg, touch, false});
  return rows;
}

void spread_table(benchmark::State& state) {
  const std::vector<t_handler_row> rows = spread_rows(static_cast<size_t>(state.range(0)));
  size_t kept = 0, peak = 0;
  for (auto _ : state) {
    const size_t before = bench::live_bytes();
    bench::reset_peak_live_bytes();
    auto* object = new h_object(nullptr, object_name, 0);
    const size_t empty = bench::live_bytes();
    object->register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
    kept = bench::live_bytes() - empty;
    peak = bench::peak_live_bytes() - before;
    benchmark::DoNotOptimize(object);
    delete object;
  }
  state.counters["table_bytes"] = static_cast<double>(kept);
  state.counters["bytes_per_row"] = static_cast<double>(kept) / static_cast<double>(rows.size());
  state.counters["peak_bytes"] = static_cast<double>(peak);
}
BENCHMARK(spread_table)->ArgName("rows")->Arg(2000)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

// Dispatch of the spread table's messages, each in turn in a random order, to one object: most are
// found by the table's own hash, and the table is larger than the nearest caches.
void dispatch_spread_table(benchmark::State& state) {
  const std::vector<t_handler_row> rows = spread_rows(static_cast<size_t>(state.range(0)));
  h_object object(nullptr, object_name, 0);
  object.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
  std::vector<int32_t> order;
  for (const t_handler_row& row : rows) order.push_back(row.msg);
  std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
  i_object* through = &object;
  size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(through->dispatch(order[at], nullptr));
    if (++at == order.size()) at = 0;
  }
}
BENCHMARK(dispatch_spread_table)->MinTime(min_seconds)->ArgName("rows")->Arg(100)->Arg(2000)->Arg(20000)->Arg(200000);

// ---- the straightforward structure: an ordered map of message numbers to linked lists ----------
class map_list_object : public i_object {
public:
  std::map<int32_t, std::list<t_handler>> handlers;
  std::string name = object_name;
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

BENCHMARK_TEMPLATE(dispatch_to, map_list_object, msg_b)->Name("map_list_dispatch_one_handler")->MinTime(min_seconds);

template <class object_type>
void create_destroy(benchmark::State& state) {
  const std::size_t bytes = bench::heap_bytes();
  const std::size_t calls = bench::heap_allocations();
  for (auto _ : state) {
    auto* object = new object_type();
    benchmark::DoNotOptimize(object);
    delete object;
  }
  const auto per = static_cast<double>(state.iterations());
  state.counters["heap_bytes"] = static_cast<double>(bench::heap_bytes() - bytes) / per;
  state.counters["allocs"] = static_cast<double>(bench::heap_allocations() - calls) / per;
}
BENCHMARK_TEMPLATE(create_destroy, bench_object)->Name("create_destroy_8_rows")->MinTime(min_seconds);
BENCHMARK_TEMPLATE(create_destroy, shared_bucket_object)->Name("create_destroy_13_rows")->MinTime(min_seconds);
BENCHMARK_TEMPLATE(create_destroy, map_list_object)->Name("map_list_create_destroy_8_rows")->MinTime(min_seconds);

}  // namespace
