// The test host's own cost: a host with one module created and destroyed, as a module's test
// does once per test. The module is loaded from its file by the real loader each time (nothing
// else holds it), from a folder by the scan, or entered as a factory linked into this program.
// The peer is the bare manager that the host owns, started on the same file.
#include <string>

#include <benchmark/benchmark.h>

#include "host/h_host.h"
#include "objman/h_obj_man.h"

namespace {

const std::string module_file = std::string(VEK_BENCH_MODULES) + "/bench_module.dll";

void host_over_files(benchmark::State& state) {
  for (auto _ : state) {
    h_host host = h_host::over_files({module_file});
    benchmark::DoNotOptimize(&host);
  }
}
BENCHMARK(host_over_files);

void host_over_folder(benchmark::State& state) {
  for (auto _ : state) {
    h_host host = h_host::over_folder(VEK_BENCH_MODULES);
    benchmark::DoNotOptimize(&host);
  }
}
BENCHMARK(host_over_folder);

// With one object made and the scratch folder used, as a test that saves does.
void host_over_files_object_and_folder(benchmark::State& state) {
  for (auto _ : state) {
    h_host host = h_host::over_files({module_file});
    benchmark::DoNotOptimize(host.create("i_bench:one"));
    benchmark::DoNotOptimize(host.path("saved.prca"));
  }
}
BENCHMARK(host_over_files_object_and_folder);

void host_over_factories(benchmark::State& state) {
  for (auto _ : state) {
    h_host host = h_host::over_factories({{"bench_module", GetFactory()}});
    benchmark::DoNotOptimize(&host);
  }
}
BENCHMARK(host_over_factories);

void bare_manager_over_files(benchmark::State& state) {
  h_obj_man::t_hosted load;
  load.module_files = {module_file};
  for (auto _ : state) {
    h_obj_man manager("", load);
    benchmark::DoNotOptimize(&manager);
  }
}
BENCHMARK(bare_manager_over_files);

}  // namespace
