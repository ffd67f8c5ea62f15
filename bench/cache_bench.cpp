// The program cache at scale: N state fixture objects (a 16-byte name, two links, 16 bytes of
// state) saved with save_cache and loaded with load_cache, against the same objects created by
// msg_create without a file, the naive form of the save (a std::ofstream with two seekp per
// object), one buffered write of the same bytes, and, when it is installed, cereal's binary
// archive writing and reading the same records. Every save ends with the same flush to the disk.
// Files go to a temporary folder.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include "live_heap.h"
#include "object/h_msg.h"
#include "object/stream.h"
#include "objman/h_obj_man.h"
#include "state_fixture.h"

#ifdef VEK_HAVE_CEREAL
#include <cereal/archives/binary.hpp>
#include <cereal/types/string.hpp>
#endif

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
  return std::chrono::duration<double>(clock_type::now() - start).count();
}

// ---- memory: the peak resident size, reset before each measured step -----------------------------

uint64_t status_kb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::stoull(line.substr(std::string(field).size()));
  return 0;
}
uint64_t reset_peak() {
  std::ofstream("/proc/self/clear_refs") << "5";
  return status_kb("VmRSS:");
}
double peak_growth_mb(uint64_t rss_before_kb) { return double(status_kb("VmHWM:") - rss_before_kb) / 1024.0; }

// The flush that a save through the manager ends with: the file, then its folder.
void flush_to_disk(const fs::path& file) {
  for (const fs::path& path : {file, file.parent_path()}) {
    const int fd = ::open(path.c_str(), path == file ? O_WRONLY : O_RDONLY);
    if (fd >= 0) {
      fsync(fd);
      ::close(fd);
    }
  }
}

// ---- the objects ----------------------------------------------------------------------------------

struct record {
  std::string name;
  std::string link_a;
  std::string link_b;
  uint32_t level = 0;
  uint32_t score = 0;
  uint32_t critical = 0;
  std::string label;

  template <class archive_type>
  void serialize(archive_type& archive) {
    archive(name, link_a, link_b, level, score, critical, label);
  }
};

std::vector<record> records_of(size_t n) {
  std::vector<record> records(n);
  char text[32];
  const auto name = [&](size_t i) {
    std::snprintf(text, sizeof text, "i_state:o%07zu", i % n);
    return std::string(text);
  };
  for (size_t i = 0; i < n; ++i) {
    records[i].name = name(i);
    records[i].link_a = name(i + 1);
    records[i].link_b = name(i + 7);
    records[i].level = static_cast<uint32_t>(i);
    records[i].score = static_cast<uint32_t>(i * 3);
  }
  return records;
}

class folder {
public:
  fs::path root;
  folder() {
    std::random_device seed;
    root = fs::temp_directory_path() / ("vek1_cache_bench_" + std::to_string(seed()));
    fs::create_directories(root);
  }
  ~folder() {
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
};

// The records' objects by message 1 and, with_content, their state and two links: what a load gives.
void create(h_obj_man& manager, const std::vector<record>& records, bool with_content) {
  for (const record& r : records) {
    h_msg_create request(r.name, nullptr, nullptr, true, 0);
    manager.dispatch(msg_create, &request);
    if (!with_content) continue;
    t_state state{r.level, r.score, r.label};
    request.object->dispatch(msg_state_set, &state);
    t_state_link a{r.link_a, 0};
    t_state_link b{r.link_b, 0};
    request.object->dispatch(msg_state_link, &a);
    request.object->dispatch(msg_state_link, &b);
  }
}

std::unique_ptr<h_obj_man> manager_with(const std::vector<record>* records) {
  auto manager = std::make_unique<h_obj_man>("", VEK_BENCH_STATE_MODULES);
  if (records != nullptr) create(*manager, *records, true);
  return manager;
}

void report(benchmark::State& state, double seconds, uint64_t bytes, size_t objects) {
  const double rounds = static_cast<double>(state.iterations());
  state.counters["MB_per_s"] = static_cast<double>(bytes) * rounds / seconds / 1e6;
  state.counters["us_per_object"] = seconds / rounds / static_cast<double>(objects) * 1e6;
  state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}

// The peers that write a file of their own: each round write(file) and then the same flush to the
// disk that a save ends with, timed together.
template <class writer>
void timed_writes(benchmark::State& state, const fs::path& file, size_t objects, writer&& write) {
  double seconds = 0;
  for (auto _ : state) {
    const auto start = clock_type::now();
    write(file);
    flush_to_disk(file);
    seconds += seconds_since(start);
  }
  report(state, seconds, fs::file_size(file), objects);
}

// ---- saving ---------------------------------------------------------------------------------------

void cache_save(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  auto manager = manager_with(&records);
  folder work;
  const std::string file = (work.root / "save.prc").string();
  double seconds = 0, growth = 0, heap = 0;
  for (auto _ : state) {
    const uint64_t rss = reset_peak();
    bench::reset_peak_live_bytes();
    const size_t before = bench::live_bytes();
    const auto start = clock_type::now();
    if (manager->save_cache(file, nullptr, nullptr) != core::res_ok) state.SkipWithError("save failed");
    seconds += seconds_since(start);
    growth = std::max(growth, peak_growth_mb(rss));
    heap = std::max(heap, double(bench::peak_live_bytes() - before) / 1e6);
  }
  report(state, seconds, fs::file_size(file), records.size());
  state.counters["peak_rss_growth_MB"] = growth;
  state.counters["peak_heap_growth_MB"] = heap;
}

// The literal algorithm on a plain file stream: every seekp writes the stream's buffer out.
void naive_save(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  folder work;
  timed_writes(state, work.root / "naive.prc", records.size(), [&records](const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    const char zeros[12] = {};
    out.write(zeros, 12);
    write_string(out, "");
    for (const record& r : records) {
      write_string(out, r.name);
      write_u32(out, 2);
      const auto size_at = out.tellp();
      write_u32(out, 0);
      write_u32(out, 2);
      write_string(out, r.link_a);
      write_string(out, r.link_b);
      write_u32(out, r.level);
      write_u32(out, r.score);
      write_u32(out, r.critical);
      write_string(out, r.label);
      const auto end = out.tellp();
      out.seekp(size_at);
      write_u32(out, static_cast<uint32_t>(end - size_at - 4));
      out.seekp(end);
    }
    out.seekp(0);
    write_u32(out, 0x41435250);
    write_u32(out, 256);
    write_u32(out, static_cast<uint32_t>(records.size()));
  });
}

// The floor: the bytes of a saved file written in one buffered write.
void buffered_write(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  folder work;
  const fs::path file = work.root / "plain.prc";
  std::string bytes;
  {
    auto manager = manager_with(&records);
    manager->save_cache(file.string(), nullptr, nullptr);
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  timed_writes(state, file, records.size(), [&bytes](const fs::path& to) {
    std::ofstream(to, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  });
}

// ---- loading --------------------------------------------------------------------------------------

void cache_load(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  folder work;
  const std::string file = (work.root / "load.prc").string();
  manager_with(&records)->save_cache(file, nullptr, nullptr);
  double seconds = 0, objects_mb = 0, transient_mb = 0;
  for (auto _ : state) {
    auto manager = manager_with(nullptr);
    const size_t before = bench::live_bytes();
    bench::reset_peak_live_bytes();
    const auto start = clock_type::now();
    if (manager->load_cache(file, nullptr, 0, nullptr) != core::res_ok) state.SkipWithError("load failed");
    seconds += seconds_since(start);
    const size_t after = bench::live_bytes();
    objects_mb = double(after - before) / 1e6;
    transient_mb = std::max(transient_mb, double(bench::peak_live_bytes() - after) / 1e6);
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  report(state, seconds, fs::file_size(file), records.size());
  state.counters["objects_heap_MB"] = objects_mb;      // what the loaded objects keep
  state.counters["peak_above_objects_MB"] = transient_mb;  // what the load held beyond them
}

// The same objects made without a file: by msg_create alone (empty objects), and by msg_create
// followed by the messages that give them their state and links (the objects a load gives).
void create_objects(benchmark::State& state, bool with_content) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  double seconds = 0;
  for (auto _ : state) {
    auto manager = manager_with(nullptr);
    const auto start = clock_type::now();
    create(*manager, records, with_content);
    seconds += seconds_since(start);
    state.PauseTiming();
    manager.reset();
    state.ResumeTiming();
  }
  state.counters["us_per_object"] = seconds / static_cast<double>(state.iterations()) /
                                    static_cast<double>(records.size()) * 1e6;
}
void create_only(benchmark::State& state) { create_objects(state, false); }
void create_same(benchmark::State& state) { create_objects(state, true); }

// ---- cereal ---------------------------------------------------------------------------------------

#ifdef VEK_HAVE_CEREAL
void cereal_save(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  folder work;
  timed_writes(state, work.root / "cereal.bin", records.size(), [&records](const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    cereal::BinaryOutputArchive archive(out);
    for (const record& r : records) archive(r);
  });
}

// The same archive fed from the live objects, as a program that serialised its own objects with
// cereal would: the walk over the group "all" and one message per object for its state.
void cereal_save_objects(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  auto manager = manager_with(&records);
  folder work;
  timed_writes(state, work.root / "cereal.bin", records.size(), [&manager](const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    cereal::BinaryOutputArchive archive(out);
    t_state object_state;
    for (const t_name_record* record : manager->group_table().groups().at("all").members()) {
      h_object* const object = record->in_all();
      object->dispatch(msg_state_get, &object_state);
      archive(object->name, object->links[0].name, object->links[1].name, object_state.level, object_state.score,
              uint32_t{0}, object_state.label);
    }
  });
}

void cereal_load(benchmark::State& state) {
  const auto records = records_of(static_cast<size_t>(state.range(0)));
  folder work;
  const fs::path file = work.root / "cereal.bin";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    cereal::BinaryOutputArchive archive(out);
    for (const record& r : records) archive(r);
  }
  double seconds = 0;
  for (auto _ : state) {
    std::vector<record> loaded(records.size());
    const auto start = clock_type::now();
    {
      std::ifstream in(file, std::ios::binary);
      cereal::BinaryInputArchive archive(in);
      for (record& r : loaded) archive(r);
    }
    seconds += seconds_since(start);
    benchmark::DoNotOptimize(loaded.data());
  }
  report(state, seconds, fs::file_size(file), records.size());
}
#endif

void unit(benchmark::internal::Benchmark* benchmark) { benchmark->Unit(benchmark::kMillisecond)->UseRealTime(); }

// Each size with its peers, one after the other, so that they meet the same machine.
#ifdef VEK_HAVE_CEREAL
#define VEK_CEREAL_PEER(name, n, rounds) BENCHMARK(name)->Apply(unit)->Arg(n)->Iterations(rounds);
#else
#define VEK_CEREAL_PEER(name, n, rounds)
#endif
#define VEK_SIZE(n, rounds)                                             \
  BENCHMARK(cache_save)->Apply(unit)->Arg(n)->Iterations(rounds);       \
  VEK_CEREAL_PEER(cereal_save, n, rounds)                               \
  VEK_CEREAL_PEER(cereal_save_objects, n, rounds)                       \
  BENCHMARK(buffered_write)->Apply(unit)->Arg(n)->Iterations(rounds);   \
  BENCHMARK(naive_save)->Apply(unit)->Arg(n)->Iterations(1);            \
  BENCHMARK(cache_load)->Apply(unit)->Arg(n)->Iterations(rounds);       \
  BENCHMARK(create_only)->Apply(unit)->Arg(n)->Iterations(rounds);      \
  BENCHMARK(create_same)->Apply(unit)->Arg(n)->Iterations(rounds);      \
  VEK_CEREAL_PEER(cereal_load, n, rounds)

VEK_SIZE(100000, 10)
VEK_SIZE(1000000, 3)
// A file of about 100 MB, for the memory bound of the save.
BENCHMARK(cache_save)->Apply(unit)->Arg(1200000)->Iterations(1);

}  // namespace
