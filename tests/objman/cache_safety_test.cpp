// A save that fails or dies never costs the previous file; a damaged file never costs more than
// its own bytes.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "cache_safety.h"
#include "platform/platform.h"

using namespace cache_bytes;

namespace {

// A thrown res_ok saved nothing either: it is a failure too.
TEST_F(CacheSafety, HandlerThatThrowsAResultLeavesThePreviousFile) {
  struct row {
    const char* object;
    core::t_result result;
  };
  for (const row r : {row{"i_state:throws_result", core::res_not_found}, row{"i_state:throws_ok", core::res_failed}}) {
    save_first();
    h_object* thrower = state_object(r.object, 0, 0, "");
    EXPECT_EQ(manager->save_cache("game.prc", nullptr, nullptr), r.result) << r.object;
    expect_previous_file_intact();
    ASSERT_EQ(manager->remove_from_group(thrower, nullptr), core::res_ok);
  }
}

TEST_F(CacheSafety, HandlerThatThrowsAnEngineErrorLeavesThePreviousFileAndItsAttributes) {
  save_first();
  ASSERT_TRUE(platform::set_file_attributes("game.prc", platform::attr_read_only));
  state_object("i_state:throws_except", 0, 0, "");
  EXPECT_THROW(manager->save_cache("game.prc", nullptr, nullptr), errors::h_except);
  EXPECT_NE(platform::file_attributes("game.prc") & platform::attr_read_only, 0u);
  platform::set_file_attributes("game.prc", platform::attr_normal);
  expect_previous_file_intact();
}

// The new file takes the old one's read-only attribute; the old file keeps its own, which every
// other name of it shows.
TEST_F(CacheSafety, SaveOverAReadOnlyFileLeavesItsOtherNamesReadOnly) {
  save_first();
  ASSERT_TRUE(platform::set_file_attributes("game.prc", platform::attr_read_only));
  std::filesystem::create_hard_link(ws.path() / "game.prc", ws.path() / "other.prc");
  state_object("i_state:b", 0, 0, "");
  ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);
  EXPECT_NE(read("game.prc"), before);
  EXPECT_NE(platform::file_attributes("game.prc") & platform::attr_read_only, 0u) << "the new file";
  EXPECT_NE(platform::file_attributes("other.prc") & platform::attr_read_only, 0u) << "the old file's other name";
  EXPECT_EQ(read("other.prc"), before);
  for (const char* file : {"game.prc", "other.prc"}) platform::set_file_attributes(file, platform::attr_normal);
}

// ---- what lies beside the file is the user's -----------------------------------------------------

// A file or folder named like the file plus a suffix (the side file of an older engine, a backup)
// is the user's: a save neither opens, empties, removes nor stumbles on it.
TEST_F(CacheSafety, FilesAndFoldersNamedLikeASideFileAreLeftAsTheyAre) {
  save_first();
  for (const char* name : {"game.prc.saving", "game.prc.tmp", "game.prc~"}) write(name, std::string("mine: ") + name);
  std::filesystem::create_directory(ws.path() / "game.prc.new");
  write("game.prc.new/inside.txt", "kept");
  write("game.prc.bak", "read-only");
  ASSERT_TRUE(platform::set_file_attributes("game.prc.bak", platform::attr_read_only));
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  state_object("i_state:b", 0, 0, "");
  ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);

  for (const char* name : {"game.prc.saving", "game.prc.tmp", "game.prc~"})
    EXPECT_EQ(read(name), std::string("mine: ") + name);
  EXPECT_EQ(read("game.prc.new/inside.txt"), "kept");
  EXPECT_EQ(read("game.prc.bak"), "read-only");
  EXPECT_NE(platform::file_attributes("game.prc.bak") & platform::attr_read_only, 0u);
  platform::set_file_attributes("game.prc.bak", platform::attr_normal);
  EXPECT_EQ(side_files("game.prc"), t_string_list{});
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:a", "i_state:b"}));
}

// The system would take such a name only up to the NUL, which names another file.
TEST_F(CacheSafety, NameWithANulNamesNoFile) {
  save_first();
  ASSERT_TRUE(platform::set_file_attributes("game.prc", platform::attr_read_only));
  const std::string name("game.prc\0.bak", 13);
  fresh();
  state_object("i_state:other", 0, 0, "");
  EXPECT_EQ(manager->save_cache(name, nullptr, nullptr), core::res_failed);
  EXPECT_EQ(manager->load_cache(name, nullptr, 0, nullptr), core::res_not_found);
  EXPECT_EQ(manager->load_cache(name, nullptr, 1, nullptr), core::res_not_found);
  EXPECT_EQ(members("all"), t_string_list{"i_state:other"});
  EXPECT_NE(platform::file_attributes("game.prc") & platform::attr_read_only, 0u);
  platform::set_file_attributes("game.prc", platform::attr_normal);
  expect_previous_file_intact();
}

// ---- names and paths near their limits -----------------------------------------------------------

struct limit_case {
  const char* name;
  size_t file_name;  // bytes of the file's own name (0: as short as the path allows)
  size_t path;       // characters of the whole path (0: whatever the file name gives)
};

void PrintTo(const limit_case& c, std::ostream* os) { *os << c.name; }

class CacheNameLimits : public CacheSafety, public testing::WithParamInterface<limit_case> {
protected:
  // A path with that file name, or of that length, inside the workspace.
  std::string target() {
    const limit_case& c = GetParam();
    std::string folder = (ws.path() / "long").string();
    std::filesystem::create_directory(folder);
    if (c.file_name > 0) return folder + "/" + std::string(c.file_name - 4, 'n') + ".prc";
    // Folders of 100 characters at most, then a file name of at least 9.
    while (folder.size() + 1 + 9 < c.path) {
      const size_t room = c.path - folder.size() - 1 - 9 - 1;
      if (room == 0) break;
      // Appended in two steps: g++ 12 at -O2 takes "/" + a temporary for an overlapping copy.
      folder += '/';
      folder.append(room < 100 ? room : 100, 'd');
      std::filesystem::create_directory(folder);
    }
    return folder + "/" + std::string(c.path - folder.size() - 1 - 4, 'f') + ".prc";
  }
  // Whether the system takes this path at all: a file written there directly.
  static bool direct_write_works(const std::string& path) {
    const std::string probe = path.substr(0, path.size() - 4) + ".prb";
    const bool works = std::ofstream(probe, std::ios::binary).write("x", 1).good() && std::filesystem::exists(probe);
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return works;
  }
};

// The side file must fit wherever the file does: beside a name of 255 bytes, or in a path at
// Windows' MAX_PATH, the file's name plus a suffix would not.
TEST_P(CacheNameLimits, SaveWorksWhereADirectWriteWould) {
  const std::string file = target();
  if (GetParam().path > 0) {
    ASSERT_EQ(file.size(), GetParam().path);
  }
  if (!direct_write_works(file)) {
    // Only Windows' MAX_PATH ends a path this short; the longest rows show it.
    EXPECT_GE(file.size(), 260u) << "a direct write failed: " << file;
    return;
  }
  state_object("i_state:a", 3, 0, "long");
  ASSERT_EQ(manager->save_cache(file, nullptr, nullptr), core::res_ok) << file.size();
  state_object("i_state:b", 4, 0, "");
  ASSERT_EQ(manager->save_cache(file, nullptr, nullptr), core::res_ok) << "over the first one";
  ASSERT_EQ(manager->save_cache("short.prc", nullptr, nullptr), core::res_ok);
  // Read back the way the direct write went (the loader's calls keep to MAX_PATH on Windows).
  std::ifstream in(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), read("short.prc"));
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(file).parent_path())) {
    EXPECT_TRUE(entry.is_directory() || entry.path().extension() == ".prc") << "left behind: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Limits, CacheNameLimits,
    testing::Values(limit_case{"Name249", 249, 0}, limit_case{"Name250", 250, 0}, limit_case{"Name251", 251, 0},
                    limit_case{"Name252", 252, 0}, limit_case{"Name253", 253, 0}, limit_case{"Name254", 254, 0},
                    limit_case{"Name255", 255, 0}, limit_case{"Path254", 0, 254}, limit_case{"Path255", 0, 255},
                    limit_case{"Path256", 0, 256}, limit_case{"Path257", 0, 257}, limit_case{"Path258", 0, 258},
                    limit_case{"Path259", 0, 259}, limit_case{"Path260", 0, 260}),
    [](const testing::TestParamInfo<limit_case>& info) { return std::string(info.param.name); });

TEST_F(CacheSafety, BlocksLargerThanTheWriteWindowKeepTheirSizes) {
  const std::string big(3u << 20, 'x');
  state_object("i_state:big", 1, 0, big);
  state_object("i_state:small", 2, 0, "s");
  ASSERT_EQ(manager->save_cache("big.prc", nullptr, nullptr), core::res_ok);
  fresh();
  ASSERT_EQ(manager->load_cache("big.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(state_of(find("i_state:big")).label, big);
  EXPECT_EQ(state_of(find("i_state:small")).label, "s");
}

}  // namespace
