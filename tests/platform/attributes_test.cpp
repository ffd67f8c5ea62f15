// File attributes: the read-only round trip and what a missing file answers.
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace test_support;

TEST(Attributes, ReadOnlyRoundTripInBothPathForms) {
  t_temp_folder folder;
  write_file(folder.path() / "plain.txt", "x");
  write_file(folder.path() / "slashed.txt", "x");
  struct t_row {
    std::string file;  // as the engine names it
    fs::path real;
  };
  // The second path is joined with "/" and then passed through backslashed, while real keeps the
  // std::filesystem form, so the permission checks below do not depend on how the platform layer
  // reads a name.
  const t_row rows[] = {{folder / "plain.txt", folder.path() / "plain.txt"},
                        {backslashed(folder.path().generic_string() + "/slashed.txt"), folder.path() / "slashed.txt"}};
  for (const auto& [file, real] : rows) {
    std::string error;
    const uint32_t before = platform::file_attributes(file, &error);
    ASSERT_NE(before, platform::attr_invalid) << file << ": " << error;
    // Only these two bits are tested, as a system may set others on a plain file. A file that
    // started read-only would make the next step prove nothing.
    EXPECT_EQ(before & (platform::attr_read_only | platform::attr_directory), 0u) << file;

    ASSERT_TRUE(platform::set_file_attributes(file, platform::attr_read_only, &error)) << error;
    EXPECT_EQ(platform::file_attributes(file) & platform::attr_read_only, platform::attr_read_only) << file;
    // Asks the standard library as well: a setter and a getter that merely agreed with each other
    // would pass the line above.
    EXPECT_EQ(fs::status(real).permissions() & fs::perms::owner_write, fs::perms::none) << file;

    // Wine reports a plain file as "archive" rather than "normal": only the read-only bit is sure.
    ASSERT_TRUE(platform::set_file_attributes(file, platform::attr_normal, &error)) << error;
    EXPECT_EQ(platform::file_attributes(file) & platform::attr_read_only, 0u) << file;
    EXPECT_NE(fs::status(real).permissions() & fs::perms::owner_write, fs::perms::none) << file;
  }
}

TEST(Attributes, FolderIsReportedAsDirectory) {
  t_temp_folder folder;
  const uint32_t attributes = platform::file_attributes(folder.path().string());
  // The invalid value has every bit set, so a failed query would pass the directory check below if
  // it were not stopped here.
  ASSERT_NE(attributes, platform::attr_invalid);
  EXPECT_EQ(attributes & platform::attr_directory, platform::attr_directory);
}

TEST(Attributes, MissingFileAnswersTheInvalidValue) {
  t_temp_folder folder;
  std::string error;
  EXPECT_EQ(platform::file_attributes(folder / "missing.txt", &error), 0xFFFFFFFFu);
  EXPECT_FALSE(error.empty());
  // Emptied so that the last check cannot pass on the text left by the failed query.
  error.clear();
  EXPECT_FALSE(platform::set_file_attributes(folder / "missing.txt", platform::attr_normal, &error));
  EXPECT_FALSE(error.empty());
}

TEST(Attributes, RegularFileStateGivesTheSizeAndAWriteTimeThatFollowsTheFile) {
  t_temp_folder folder;
  write_file(folder.path() / "module.dll", "abc");
  uint64_t size = 0;
  int64_t written = 0;
  std::string error;
  ASSERT_TRUE(platform::regular_file_state(folder / "module.dll", size, written, &error)) << error;
  EXPECT_EQ(size, 3u);
  // An hour back: the time the system gives moves with it.
  const auto now = fs::last_write_time(folder.path() / "module.dll");
  fs::last_write_time(folder.path() / "module.dll", now - std::chrono::hours(1));
  int64_t earlier = 0;
  ASSERT_TRUE(platform::regular_file_state(folder / "module.dll", size, earlier));
  EXPECT_LT(earlier, written);
  EXPECT_FALSE(platform::regular_file_state(folder / "missing.dll", size, written));
  EXPECT_FALSE(platform::regular_file_state(folder.path().string(), size, written)) << "a folder";
}
