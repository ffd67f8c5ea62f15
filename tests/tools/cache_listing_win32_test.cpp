// The installed cache lister in the 32-bit process: a start descriptor of 0x70000000 bytes,
// which the file holds and the process finds no room for, is a fault like any other.
#include <filesystem>

#include <gtest/gtest.h>

#include "tool_fixture.h"

using namespace cache_bytes;

namespace {

class ListingWin32 : public tool_test {};

TEST_F(ListingWin32, StartDescriptorTooLargeForTheProcessIsReportedWithStatusOne) {
  write("huge.prc", header(1) + u32(0x70000000));
  std::filesystem::resize_file(ws.path() / "huge.prc", 16 + 0x70000000ull);
  std::string output;
  EXPECT_EQ(run_tool("huge.prc", output), 1) << output;
  EXPECT_NE(output.find("start descriptor: a string is longer than this process can hold in memory"), std::string::npos)
      << output;
  std::error_code ignored;
  std::filesystem::remove(ws.path() / "huge.prc", ignored);
}

}  // namespace
