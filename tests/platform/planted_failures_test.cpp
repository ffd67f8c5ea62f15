// The file operations through the platform's table of system calls, with each call made to fail
// in turn: the file being replaced keeps its bytes, a copy that fails leaves no part of itself,
// and nothing is left beside them.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support.h"
#include "support/planted.h"

namespace {

using namespace test_support;

constexpr char old_bytes[] = "the old file, byte for byte\r\n\x00\x01\xff";
const std::string old_content(old_bytes, sizeof old_bytes - 1);
const std::string new_content(100000, 'n');

// Opens, writes and commits in one go, as the save does; false at the first step that fails.
bool replace(const std::string& path, std::string& error) {
  platform::h_file_replacement replacement;
  return replacement.open(path, &error) && replacement.write_at(0, new_content.data(), new_content.size(), &error) &&
         replacement.commit(&error);
}

// The operation's result with the row's faults planted; a row whose faults were never reached
// tests nothing.
template <class t_operation>
bool planted_run(const t_planted_case& row, t_operation operation) {
  const t_planted planted(row.faults);
  const bool result = operation();
  EXPECT_TRUE(planted.all_reached()) << row.what << ": the planted call was never made";
  return result;
}

TEST(PlantedFailures, AReplacementThatFailsLeavesTheFileAsItWasAndNothingBesideIt) {
  for (const t_planted_case& row : replacement_cases) {
    t_temp_folder folder;
    write_file(folder.path() / "cache.prc", old_content);
    std::string error;
    const bool replaced = planted_run(row, [&] { return replace(folder / "cache.prc", error); });
    EXPECT_EQ(replaced, !row.fails) << row.what << ": " << error;
    if (row.fails) {
      EXPECT_FALSE(error.empty()) << row.what;
    }
    EXPECT_EQ(read_file(folder.path() / "cache.prc"), row.fails ? old_content : new_content) << row.what;
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"cache.prc"}) << row.what;
  }
}

TEST(PlantedFailures, ACopyThatFailsLeavesNoPartOfItself) {
  for (const t_planted_case& row : copy_cases) {
    t_temp_folder folder;
    write_file(folder.path() / "module.dll", new_content);
    std::string error;
    const bool copied =
        planted_run(row, [&] { return platform::copy_file(folder / "module.dll", folder / "copy.dll", &error); });
    EXPECT_FALSE(copied) << row.what;
    EXPECT_FALSE(error.empty()) << row.what;
    EXPECT_EQ(names_in(folder.path()), std::set<std::string>{"module.dll"}) << row.what;
    EXPECT_EQ(read_file(folder.path() / "module.dll"), new_content) << row.what;
  }
}

TEST(PlantedFailures, ACopyIsWholeAndNeverTakesAnExistingName) {
  t_temp_folder folder;
  write_file(folder.path() / "module.dll", new_content);
  write_file(folder.path() / "taken.dll", old_content);
  EXPECT_TRUE(platform::copy_file(folder / "module.dll", folder / "copy.dll"));
  EXPECT_EQ(read_file(folder.path() / "copy.dll"), new_content);
  EXPECT_FALSE(platform::copy_file(folder / "module.dll", folder / "taken.dll"));
  EXPECT_EQ(read_file(folder.path() / "taken.dll"), old_content);
  EXPECT_FALSE(platform::copy_file(folder / "missing.dll", folder / "other.dll"));
  EXPECT_FALSE(platform::copy_file(folder.path().string(), folder / "other.dll"));
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"copy.dll", "module.dll", "taken.dll"}));
}

TEST(PlantedFailures, ALoadThatFailsGivesNoLibraryAndTheSystemsReason) {
  std::string error;
  {
    const t_planted planted({{load_call, 0, 0}});
    EXPECT_EQ(platform::load_library(fixture_path(), &error), nullptr);
    EXPECT_TRUE(planted.all_reached());
  }
  EXPECT_FALSE(error.empty());
  // Restored: the same library loads.
  const platform::t_library library = platform::load_library(fixture_path(), &error);
  EXPECT_NE(library, nullptr) << error;
  if (library != nullptr) platform::unload_library(library);
}

TEST(PlantedFailures, OnlyNamesInTheTableCanBePlanted) {
  EXPECT_FALSE(platform::fail_system_call("no such call"));
  EXPECT_TRUE(platform::fail_system_call(remove_call, 1));
  EXPECT_EQ(platform::system_call_failures(remove_call), 0u);
  platform::restore_system_calls();
}

}  // namespace
