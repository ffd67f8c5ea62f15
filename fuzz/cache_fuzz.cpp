// Feeds outside bytes to load_cache as a program cache file, through a real manager with the
// state fixture module loaded: once without start and with a skipped list, so that every block
// is read, and once with start, so that the objects are linked and the start object runs. The
// loader must answer, never crash, hang, leak or take more memory than the file could justify.
// Replaying its corpus, it also holds the loader to the listing's verdict on each file: a well
// formed file loads whole, and a file that is not is refused or loses a block (random inputs
// may name objects no module makes, so the fuzzer itself asks no more than an answer).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "objman/h_obj_man.h"
#ifdef VEK_CACHE_VERDICT
#include <cstdio>
#include <cstdlib>

#include "tools/cache_listing.h"

extern std::string replayed_file;
#endif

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
      core::t_result result = core::res_failed;
      try {
        result = manager_->load_cache(input, &start_descriptor, start, start != 0 ? nullptr : &skipped);
      } catch (const errors::h_except&) {
        // A critical link that does not resolve: the engine's own way to refuse a program.
      }
      if (start == 0) hold_to_verdict(data, size, result, skipped);
      manager_->broadcast(msg_destroy, nullptr, nullptr);
      manager_->drop_empty_groups();
    }
  }

private:
#ifdef VEK_CACHE_VERDICT
  // What each corpus file is: the listing's verdict, and what a load without start, with a list
  // of skipped blocks, answers. A well formed file can still fail to load whole: its objects may
  // come from no module here, or read more or less than their blocks hold.
  struct t_expected {
    const char* file;
    bool well_formed;
    core::t_result result;
    size_t skipped;
  };
  static constexpr t_expected corpus[] = {
      {"count_beyond_blocks.prc", false, core::res_not_found, 0},  // the missing blocks name no object
      {"count_lies.prc", false, core::res_not_found, 0},
      {"cut.prc", false, core::res_failed, 0},
      {"demo_damaged_block.prc", false, core::res_not_found, 0},
      {"demo_links.prc", true, core::res_not_found, 0},  // the demo's interfaces: no module here
      {"odd_blocks.prc", true, core::res_ok, 2},          // "greedy" and "short" miss their blocks' ends
      {"round_trip.prc", true, core::res_ok, 0},
      {"short_header.prc", false, core::res_not_found, 0},  // a count of 1, then a block of zeros: no object
      {"worked.prc", true, core::res_not_found, 0},  // i_a:b, which no module makes
  };

  static void hold_to_verdict(const uint8_t* data, size_t size, core::t_result result, const t_string_list& skipped) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream listing;
    const bool well_formed = list_cache_file(in, "input.prc", listing) == 0;
    for (const t_expected& expected : corpus) {
      if (replayed_file != expected.file) continue;
      if (well_formed == expected.well_formed && result == expected.result && skipped.size() == expected.skipped)
        return;
      std::fprintf(stderr, "%s: %s, load %d with %zu skipped; expected %s, load %d with %zu skipped\n", expected.file,
                   well_formed ? "well formed" : "not well formed", int(result), skipped.size(),
                   expected.well_formed ? "well formed" : "not well formed", int(expected.result), expected.skipped);
      std::abort();
    }
    std::fprintf(stderr, "%s: a corpus file without an expected verdict and load\n", replayed_file.c_str());
    std::abort();
  }
#else
  static void hold_to_verdict(const uint8_t*, size_t, core::t_result, const t_string_list&) {}
#endif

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
