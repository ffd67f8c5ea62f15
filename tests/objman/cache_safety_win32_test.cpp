// Saves and loads where only the 32-bit Windows build meets the case: a target that another
// handle holds open, and a length the file holds that the process has no room for.
#include <filesystem>

#include <windows.h>

#include <gtest/gtest.h>

#include "cache_safety.h"

using namespace cache_bytes;

namespace {

// Held open with the sharing that lets others write and delete it, as a viewer or a backup tool
// holds a file: a direct write works there, so a save must too. Sharing modes belong to the
// handle, so a handle of this process stands for one of another.
TEST_F(CacheSafety, TargetHeldOpenWithSharingIsReplaced) {
  save_first();
  const HANDLE held = CreateFileA("game.prc", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  state_object("i_state:b", 7, 0, "while held");
  const core::t_result saved = manager->save_cache("game.prc", nullptr, nullptr);
  CloseHandle(held);
  ASSERT_EQ(saved, core::res_ok);
  EXPECT_EQ(side_files("game.prc"), t_string_list{});
  fresh();
  ASSERT_EQ(manager->load_cache("game.prc", nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(members("all"), (t_string_list{"i_state:a", "i_state:b"}));
}

// A holder that does not share deleting keeps the file as it is; the save says so.
TEST_F(CacheSafety, TargetHeldOpenWithoutSharingDeletionIsLeftAsItWas) {
  save_first();
  const HANDLE held = CreateFileA("game.prc", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  state_object("i_state:b", 7, 0, "");
  const core::t_result saved = manager->save_cache("game.prc", nullptr, nullptr);
  CloseHandle(held);
  EXPECT_EQ(saved, core::res_failed);
  expect_previous_file_intact();
}

// 0x70000000 bytes are more than a 32-bit process finds in one piece.
TEST_F(CacheSafety, StartDescriptorTooLargeForTheProcessIsRefused) {
  write("huge.prc", header(1) + u32(0x70000000));
  std::filesystem::resize_file(ws.path() / "huge.prc", 16 + 0x70000000ull);
  std::string start_out = "old";
  EXPECT_EQ(manager->load_cache("huge.prc", &start_out, 0, nullptr), core::res_failed);
  EXPECT_EQ(manager->load_cache("huge.prc", &start_out, 1, nullptr), core::res_failed);
  EXPECT_EQ(members("all"), t_string_list{});
  std::error_code ignored;
  std::filesystem::remove(ws.path() / "huge.prc", ignored);
}

}  // namespace
