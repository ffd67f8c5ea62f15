// The installed cache lister in the 32-bit process: a start descriptor of 0x70000000 bytes,
// which the file holds and the process finds no room for, is a fault like any other.
#include <filesystem>

#include <gtest/gtest.h>

#include "cache_support.h"
#include "support/piped.h"
#include "support/wait_for_file.h"

using namespace cache_bytes;

namespace {

class ListingWin32 : public cache_test {};

TEST_F(ListingWin32, StartDescriptorTooLargeForTheProcessIsReportedWithStatusOne) {
  write("huge.prc", header(1) + u32(0x70000000));
  std::filesystem::resize_file(ws.path() / "huge.prc", 16 + 0x70000000ull);
  write("empty.txt", "");
  const int status = run_piped(VEK_CACHE_TOOL, "huge.prc", ws.path().string(), ws / "empty.txt", ws / "out.txt",
                               ws / "err.txt", test_support::process_time_limit_ms);
  const std::string output = ws.read("out.txt") + ws.read("err.txt");
  EXPECT_EQ(status, 1) << output;
  EXPECT_NE(output.find("start descriptor: a string is longer than this process can hold in memory"), std::string::npos)
      << output;
  std::error_code ignored;
  std::filesystem::remove(ws.path() / "huge.prc", ignored);
}

}  // namespace
