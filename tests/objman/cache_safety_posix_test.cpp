// Saves that fail or die, and files that are not what they claim, where only POSIX can set them
// up: file size limits, a killed process, an address-space limit, FIFOs.
#include <chrono>
#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "address_limit_posix.h"
#include "cache_safety.h"

using namespace cache_bytes;

namespace {

// ---- write errors: a file size limit stands in for a full disk ----------------------------------

class file_size_limit {
public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }

private:
  rlimit previous_{};
  void (*previous_signal_)(int) = nullptr;
};

class CacheWriteError : public CacheSafety, public testing::WithParamInterface<size_t> {};

TEST_P(CacheWriteError, SaveThatCannotWriteEverythingAnswersOneAndKeepsThePreviousFile) {
  save_first();
  state_object("i_state:b", 0, 0, std::string(GetParam(), 'y'));
  {
    const file_size_limit limit(16 * 1024);
    EXPECT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_failed);
  }
  expect_previous_file_intact();
}

// Inside the write window (the failure comes with the last write) and beyond it (mid-way).
INSTANTIATE_TEST_SUITE_P(Sizes, CacheWriteError, testing::Values(size_t{64} << 10, size_t{3} << 20));

// ---- a save killed in the middle ----------------------------------------------------------------

TEST_F(CacheSafety, SaveKilledMidwayLeavesThePreviousFileAndTheNextSaveSucceeds) {
  save_first();
  state_object("i_state:hold", 5, 0, std::string(100000, 'h'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    manager->save_cache("game.prc", nullptr, nullptr);
    _exit(0);
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!exists("saving.txt") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the save was still holding when it was killed";
  EXPECT_EQ(read("game.prc"), before);
  const t_string_list left_behind = side_files("game.prc");
  ASSERT_EQ(left_behind.size(), 1u);
  EXPECT_GT(read(left_behind[0]).size(), 100000u) << "the killed save had written its new file";

  write("go.txt", "");  // the holding object saves at once from now on
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), t_string_list{"i_state:a"});
  state_object("i_state:hold", 5, 0, "");
  ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);
  EXPECT_EQ(side_files("game.prc"), left_behind) << "a side file that this save did not make stays";
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:a", "i_state:hold"}));
}

// ---- names that lead to no regular file ----------------------------------------------------------

TEST_F(CacheSafety, FifoOrDeviceInPlaceOfTheFileIsNeitherWaitedOnNorReplaced) {
  ASSERT_EQ(mkfifo((ws.path() / "fifo.prc").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/null", ws.path() / "null.prc");
  state_object("i_state:a", 1, 2, "first");
  for (const char* file : {"fifo.prc", "null.prc"}) {
    EXPECT_EQ(manager->load_cache(file, nullptr, 0, nullptr), core::res_not_found) << file;
    EXPECT_EQ(manager->load_cache(file, nullptr, 1, nullptr), core::res_not_found) << file;
  }
  // Nothing reads the FIFO, so a save has nowhere to go; it must not wait for a reader.
  EXPECT_EQ(manager->save_cache("fifo.prc", nullptr, nullptr), core::res_failed);
  EXPECT_TRUE(std::filesystem::is_fifo(ws.path() / "fifo.prc"));
  EXPECT_EQ(side_files("fifo.prc"), t_string_list{});
  EXPECT_EQ(members("all"), t_string_list{"i_state:a"});
}

// ---- lengths that the file cannot hold ----------------------------------------------------------

struct claim_case {
  const char* name;
  std::string bytes;
  uint64_t size = 0;  // the file's size when the bytes are followed by a hole of zeros
};

void PrintTo(const claim_case& c, std::ostream* os) { *os << c.name; }

class CacheClaims : public cache_test, public testing::WithParamInterface<claim_case> {};

TEST_P(CacheClaims, FileClaimingFourGigabytesIsRefusedWithoutTakingThem) {
#ifdef VEK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  write("claim.prc", GetParam().bytes);
  if (GetParam().size > 0) std::filesystem::resize_file(ws.path() / "claim.prc", GetParam().size);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Room for the loader's windows and a block or two, far from the four gigabytes claimed.
    limit_address_space(256u << 20);
    try {
      _exit(manager->load_cache("claim.prc", nullptr, 0, nullptr));
    } catch (...) {
      _exit(100);
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), core::res_failed) << "100: the load ran out of memory";
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, CacheClaims,
    testing::Values(claim_case{"StartDescriptor", header(1) + u32(0xFFFFFFFF) + "i_state:a"},
                    claim_case{"BlockDescriptor", header(1) + item("") + u32(0xFFFFFFF0) + "i_state:a"},
                    // Without a check of S the object would take its label's length under it.
                    claim_case{"Block", header(1) + item("") + item("i_state:a") + u32(2) + u32(0xFFFFFFF0) + u32(0) +
                                            u32(0) + u32(0) + u32(0) + u32(0xFFFFFF00) + "label"},
                    // A length that the file holds, but more than the process can take: a 32-bit
                    // process meets it at 0x70000000 bytes, this one under its limit.
                    claim_case{"StartDescriptorTheFileHolds", header(1) + u32(0x70000000), 16 + 0x70000000ull}),
    [](const testing::TestParamInfo<claim_case>& info) { return std::string(info.param.name); });

}  // namespace
