// The module scan of a folder of 2,000 modules (one small module under 2,000 names), with the
// engine's copies (the default), in place (VEK1_MODULES_IN_PLACE, as the scan loaded before
// copies), and the bare loop that the scan is measured against: each file loaded, its GetFactory
// called, and every library unloaded again, without a manager.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "object/i_factory.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "platform/platform.h"

namespace {

namespace fs = std::filesystem;

constexpr int module_count = 2000;

// The folder, made once for the program and removed at its end.
class t_scan_folder {
public:
  t_scan_folder() : path_(fs::temp_directory_path() / "vek1-scan-bench" / std::to_string(std::rand())) {
    fs::create_directories(path_);
    const fs::path module = fs::path(VEK_BENCH_MODULES) / "bench_module.dll";
    for (int i = 0; i < module_count; ++i) {
      std::string name(1, 'm');
      name += std::to_string(10000 + i);
      name += ".dll";
      const fs::path file = path_ / name;
      fs::copy_file(module, file);
      files_.push_back(file.string());
    }
  }
  ~t_scan_folder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  const std::vector<std::string>& files() const { return files_; }

private:
  fs::path path_;
  std::vector<std::string> files_;
};

const t_scan_folder& folder() {
  static const t_scan_folder made;
  return made;
}

void bare_loop_loading_the_files(benchmark::State& state) {
  const std::vector<std::string>& files = folder().files();
  std::vector<platform::t_library> loaded;
  loaded.reserve(files.size());
  for (auto _ : state) {
    for (const std::string& file : files) {
      const platform::t_library library = platform::load_library(file);
      void* const get_factory = platform::find_symbol(library, "GetFactory");
      benchmark::DoNotOptimize(reinterpret_cast<t_get_factory>(get_factory)());
      loaded.push_back(library);
    }
    for (const platform::t_library library : loaded) platform::unload_library(library);
    loaded.clear();
  }
}
BENCHMARK(bare_loop_loading_the_files)->Unit(benchmark::kMillisecond);

void scan(benchmark::State& state, bool in_place) {
  const std::string bin = folder().path().string();
  h_obj_man::t_hosted load;
  load.module_folder = &bin;
  if (in_place) setenv("VEK1_MODULES_IN_PLACE", "1", 1);
  for (auto _ : state) {
    h_obj_man manager("", load);
    if (manager.module_table().size() != module_count) state.SkipWithError("not every module loaded");
  }
  unsetenv("VEK1_MODULES_IN_PLACE");
}

void scan_with_copies(benchmark::State& state) { scan(state, false); }
BENCHMARK(scan_with_copies)->Unit(benchmark::kMillisecond);

void scan_in_place(benchmark::State& state) { scan(state, true); }
BENCHMARK(scan_in_place)->Unit(benchmark::kMillisecond);

}  // namespace
