// Every benchmark program that builds an object manager runs in a fresh temporary folder of its
// own, so that the files the manager writes ("build.txt", program caches) never land in the
// folder it was started from. Linked into such a program, this object does that before main.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace {

class t_bench_folder {
public:
  t_bench_folder() {
    std::error_code failed;
    previous_ = std::filesystem::current_path(failed);
    std::random_device seed;
    folder_ = std::filesystem::temp_directory_path(failed) / ("vek1_bench_" + std::to_string(seed()));
    if (std::filesystem::create_directories(folder_, failed)) std::filesystem::current_path(folder_, failed);
  }
  ~t_bench_folder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(folder_, ignored);
  }
  t_bench_folder(const t_bench_folder&) = delete;
  t_bench_folder& operator=(const t_bench_folder&) = delete;

private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

const t_bench_folder bench_folder;

}  // namespace
