// The cache listing on what only POSIX sets up here: a FIFO and a device in place of a file, and
// a length the file holds that the process cannot take (a limit on its address space).
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "address_limit_posix.h"
#include "support/child_posix.h"
#include "tool_fixture.h"
#include "tools/cache_listing.h"

using namespace cache_bytes;

namespace {

class ListingPosix : public tool_test {};

TEST_F(ListingPosix, FifoAndDeviceAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((ws.path() / "fifo.prc").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/null", ws.path() / "null.prc");
  for (const char* file : {"fifo.prc", "null.prc"}) {
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_tool(file, output), 1) << file;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << file;
    EXPECT_NE(output.find(std::string(file) + " is a FIFO, a device or a socket"), std::string::npos) << output;
    EXPECT_EQ(output.find("bytes"), std::string::npos) << output;
  }
}

// A 32-bit process finds no room for a start descriptor of 0x70000000 bytes; this one meets the
// same failure under a limit of its address space. The listing reports it like any other fault.
TEST_F(ListingPosix, StartDescriptorTooLargeForTheProcessIsReportedWithStatusOne) {
#ifdef VEK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  write("huge.prc", header(1) + u32(0x70000000));
  std::filesystem::resize_file(ws.path() / "huge.prc", 16 + 0x70000000ull);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    limit_address_space(256u << 20);
    try {
      std::ifstream in(ws.path() / "huge.prc", std::ios::binary);
      std::ostringstream out;
      const int status = list_cache_file(in, "huge.prc", out);
      const bool said = out.str().find("start descriptor: a string is longer than this process can hold in memory") !=
                        std::string::npos;
      _exit(said ? status : 50);
    } catch (...) {
      _exit(100);
    }
  }
  EXPECT_EQ(test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(60)), 1)
      << "100: the listing let the allocation failure out; 50: it did not say why";
#endif
}

}  // namespace
