// The directory listing: wildcard matching, directories and folder forms.
#include "listing.h"
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace test_support;

// Checks which entries a folder and pattern give, and how failure, directories and both slash
// forms are handled. The Listing fixture fills a new folder for each of its tests, and its list()
// steps through first() and next() until the end. Tests that need the error text call first()
// themselves, because list() returns only an empty vector on failure.
TEST_F(Listing, PatternsMatchRegardlessOfCase) {
  struct t_row {
    const char* pattern;
    std::set<std::string> expected;
  };
  // A question mark stands for exactly one character: "A?.DLL" takes a1.dll and ab.dll but not
  // Alpha.dll. Directories match like files, so sub.dll is in the "*.dll" row.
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
  // The first path has a folder but no match, the second has no folder; both must fail at first().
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
  // Two empty listings would compare as equal, so an empty one must stop the test here.
  ASSERT_FALSE(entries.empty());
  const std::string slashed = folder.path().generic_string() + "/*";
  for (const std::string& form : {slashed, backslashed(slashed)}) {
    const auto other = list(form);
    ASSERT_EQ(other.size(), entries.size()) << form;
    // Comparing by index means that the order must agree as well as the names.
    for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(other[i].name, entries[i].name) << form;
  }
}

// Windows also matches a pattern against a file's short 8.3 name, which for these ends in ".DLL".
TEST(ListingByName, NamesThatOnlyBeginLikeThePatternDoNotMatch) {
  t_temp_folder folder;
  for (const char* file : {"console.dll", "console.dll_old", "x.dllx", "h3.dll~", "backup.dll.bak", "long name.dll"})
    write_file(folder / file, "x");
  std::set<std::string> listed;
  platform::h_listing listing;
  platform::t_entry entry;
  for (bool more = listing.first((folder.path() / "*.dll").string(), entry); more; more = listing.next(entry))
    listed.insert(entry.name);
  EXPECT_EQ(listed, (std::set<std::string>{"console.dll", "long name.dll"}));

  t_temp_folder backups;  // where the system's match finds only names that are no match
  write_file(backups / "only.dll_old", "x");
  std::string error;
  // Reuses the listing that has just run to its end; first() must start afresh and fail, not hand
  // out only.dll_old.
  EXPECT_FALSE(listing.first((backups.path() / "*.dll").string(), entry, &error)) << entry.name;
  EXPECT_FALSE(error.empty());
}
