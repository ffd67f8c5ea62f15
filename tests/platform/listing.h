// The folder that the listing tests list, and the listing as a list.
#pragma once

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support.h"

// A folder with files and sub-folders that differ in case and extension.
class Listing : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* file : {"Alpha.dll", "beta.DLL", "a1.dll", "ab.dll", "gamma.txt", "noext"}) {
      test_support::write_file(folder.path() / file, "x");
    }
    std::filesystem::create_directory(folder.path() / "sub.dll");
    std::filesystem::create_directory(folder.path() / "plain");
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

  test_support::t_temp_folder folder;
};

