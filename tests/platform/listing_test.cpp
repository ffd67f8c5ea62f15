// The directory listing: wildcard matching, directories, folder forms and order.
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace test_support;

namespace {

// A folder with files and sub-folders that differ in case and extension.
class Listing : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* file : {"Alpha.dll", "beta.DLL", "a1.dll", "ab.dll", "gamma.txt", "noext"}) {
      write_file(folder.path() / file, "x");
    }
    fs::create_directory(folder.path() / "sub.dll");
    fs::create_directory(folder.path() / "plain");
  }

  // The entries in the order the listing gives them; empty when `first` fails.
  std::vector<platform::t_entry> list(const std::string& folder_and_pattern) {
    std::vector<platform::t_entry> entries;
    platform::h_listing listing;
    platform::t_entry entry;
    for (bool more = listing.first(folder_and_pattern, entry); more; more = listing.next(entry)) {
      entries.push_back(entry);
    }
    return entries;
  }

  static std::set<std::string> names(const std::vector<platform::t_entry>& entries) {
    std::set<std::string> result;
    for (const auto& entry : entries) result.insert(entry.name);
    return result;
  }

  std::string in_folder(const std::string& pattern) const { return (folder.path() / pattern).string(); }

  t_temp_folder folder;
};

}  // namespace

TEST_F(Listing, PatternsMatchRegardlessOfCase) {
  struct t_row {
    const char* pattern;
    std::set<std::string> expected;
  };
  const t_row rows[] = {
      {"*.dll", {"Alpha.dll", "beta.DLL", "a1.dll", "ab.dll", "sub.dll"}},
      {"A?.DLL", {"a1.dll", "ab.dll"}},
      {"?LPHA.*", {"Alpha.dll"}},
      {"*.TXT", {"gamma.txt"}},
      {"*b*", {"beta.DLL", "ab.dll", "sub.dll"}},
      {"noext", {"noext"}},
      {"*", {".", "..", "Alpha.dll", "beta.DLL", "a1.dll", "ab.dll", "gamma.txt", "noext", "sub.dll", "plain"}},
  };
  for (const t_row& row : rows) EXPECT_EQ(names(list(in_folder(row.pattern))), row.expected) << row.pattern;
}

TEST_F(Listing, NothingMatchingOrNoFolderFailsWithText) {
  for (const std::string& path : {in_folder("*.none"), in_folder("missing/*.dll")}) {
    platform::h_listing listing;
    platform::t_entry entry;
    std::string error;
    EXPECT_FALSE(listing.first(path, entry, &error)) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

TEST_F(Listing, DirectoriesAreFlaggedIncludingDotAndDotDot) {
  for (const platform::t_entry& entry : list(in_folder("*"))) {
    const bool directory = entry.name == "." || entry.name == ".." || entry.name == "sub.dll" || entry.name == "plain";
    EXPECT_EQ(entry.is_directory, directory) << entry.name;
  }
}

TEST_F(Listing, BackslashAndSlashFolderFormsGiveTheSameListing) {
  const auto entries = list(in_folder("*"));
  ASSERT_FALSE(entries.empty());
  const std::string slashed = folder.path().generic_string() + "/*";
  for (const std::string& form : {slashed, backslashed(slashed)}) {
    const auto other = list(form);
    ASSERT_EQ(other.size(), entries.size()) << form;
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(other[i].name, entries[i].name) << form;
  }
}

// Scans must be reproducible whatever order the files were made in.
TEST_F(Listing, EntriesComeInAscendingByteOrder) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows hands out entries in the file system's order";
#else
  std::vector<std::string> order;
  for (const auto& entry : list(in_folder("*"))) order.push_back(entry.name);
  const std::vector<std::string> expected = {".",  "..",       "Alpha.dll", "a1.dll", "ab.dll",
                                             "beta.DLL", "gamma.txt", "noext", "plain", "sub.dll"};
  EXPECT_EQ(order, expected);
#endif
}
