// The directory listing's order on POSIX. (Windows hands out entries in the file system's order.)
#include "listing.h"

#include <gtest/gtest.h>

using namespace test_support;

// Scans must be reproducible whatever order the files were made in.
TEST_F(Listing, EntriesComeInAscendingByteOrder) {
  std::vector<std::string> order;
  for (const auto& entry : list(in_folder("*"))) order.push_back(entry.name);
  const std::vector<std::string> expected = {".",  "..",       "Alpha.dll", "a1.dll", "ab.dll",
                                             "beta.DLL", "gamma.txt", "noext", "plain", "sub.dll"};
  EXPECT_EQ(order, expected);
}
