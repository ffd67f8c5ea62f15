// Feeds outside bytes to load_cache as a program cache file, through a real manager with the
// state fixture module loaded: once without start and with a skipped list, so that every block
// is read, and once with start, so that the objects are linked and the start object runs. The
// loader must answer, never crash, hang, leak or take more memory than the file could justify.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "objman/h_obj_man.h"

namespace {

// One manager for the whole run, in a folder of its own (the manager writes "build.txt" into
// the current folder), emptied after every input.
class session {
public:
  session() : previous_(std::filesystem::current_path()) {
    std::random_device seed;
    // A file system in memory where there is one: every input is written to a file first.
    std::error_code no_shm;
    const std::filesystem::path base =
        std::filesystem::is_directory("/dev/shm", no_shm) ? "/dev/shm" : std::filesystem::temp_directory_path();
    root_ = base / ("vek1_cache_fuzz_" + std::to_string(seed()));
    std::filesystem::create_directories(root_ / "mods");
    std::filesystem::copy_file(VEK_STATE_MODULE, root_ / "mods" / "state.dll");
    std::filesystem::current_path(root_);
    manager_ = std::make_unique<h_obj_man>("", "mods");
  }
  ~session() {
    manager_.reset();
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  session(const session&) = delete;
  session& operator=(const session&) = delete;

  void load(const uint8_t* data, size_t size) {
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                    static_cast<std::streamsize>(size));
    for (const int32_t start : {0, 1}) {
      t_string_list skipped;
      std::string start_descriptor;
      try {
        manager_->load_cache(input, &start_descriptor, start, start != 0 ? nullptr : &skipped);
      } catch (const errors::h_except&) {
        // A critical link that does not resolve: the engine's own way to refuse a program.
      }
      manager_->broadcast(msg_destroy, nullptr, nullptr);
      manager_->drop_empty_groups();
    }
  }

private:
  const std::string input = "input.prc";
  std::filesystem::path previous_;
  std::filesystem::path root_;
  std::unique_ptr<h_obj_man> manager_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static session shared;
  shared.load(data, size);
  return 0;
}
