// The move-only handles: a moved handle goes on with its state in the new place, and assigning
// over an open handle or destroying one gives up what it held, as close or abandon would. (The
// semaphore's case is in semaphore_test.cpp, with its fixture.)
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using namespace test_support;

namespace {

// The names in the folder, as the standard library lists them.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Starts the replacement of path with content written but not committed.
platform::h_file_replacement replacement_of(const fs::path& path, const std::string& content) {
  platform::h_file_replacement replacement;
  std::string error;
  EXPECT_TRUE(replacement.open(path.string(), &error)) << error;
  EXPECT_TRUE(replacement.write_at(0, content.data(), content.size(), &error)) << error;
  return replacement;
}

}  // namespace

TEST(FileReplacementMoves, TheMovedReplacementCommitsAndOneAssignedOverIsAbandoned) {
  t_temp_folder folder;
  const fs::path kept = folder.path() / "kept.bin";
  const fs::path replaced = folder.path() / "replaced.bin";
  write_file(kept, "kept");
  write_file(replaced, "old");

  platform::h_file_replacement moved = replacement_of(replaced, "new");
  platform::h_file_replacement target = std::move(moved);
  EXPECT_FALSE(moved.is_open());
  ASSERT_TRUE(target.is_open());
  // Assigning over an open replacement abandons it: its temporary file goes, its file stays.
  platform::h_file_replacement abandoned = replacement_of(kept, "lost");
  EXPECT_EQ(names_in(folder.path()).size(), 4u) << "two temporary files beside the two files";
  abandoned = std::move(target);
  EXPECT_EQ(names_in(folder.path()).size(), 3u);
  std::string error;
  ASSERT_TRUE(abandoned.commit(&error)) << error;
  EXPECT_EQ(read_file(replaced), "new");
  EXPECT_EQ(read_file(kept), "kept");
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"kept.bin", "replaced.bin"}));
  {
    platform::h_file_replacement dropped = replacement_of(kept, "dropped");
  }
  EXPECT_EQ(read_file(kept), "kept");
  EXPECT_EQ(names_in(folder.path()), (std::set<std::string>{"kept.bin", "replaced.bin"}));
}

TEST(ListingMoves, TheMovedListingGoesOnWhereItWas) {
  t_temp_folder folder;
  for (const char* name : {"a.dll", "b.dll", "c.dll"}) write_file(folder.path() / name, "x");
  platform::h_listing first;
  platform::t_entry entry;
  ASSERT_TRUE(first.first((folder.path() / "*.dll").string(), entry));
  std::set<std::string> names{entry.name};
  platform::h_listing second;
  ASSERT_TRUE(second.first((folder.path() / "a.dll").string(), entry));
  second = std::move(first);
  while (second.next(entry)) names.insert(entry.name);
  EXPECT_EQ(names, (std::set<std::string>{"a.dll", "b.dll", "c.dll"}));
  EXPECT_FALSE(first.next(entry));
}
