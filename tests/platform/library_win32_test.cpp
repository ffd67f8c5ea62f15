// Loading a library shows no system error box: the loader runs with critical-error and open-file
// boxes turned off, and the caller's error mode is back afterwards, whether the load succeeds or not.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support.h"

using namespace test_support;

namespace {

// Checks that loading and listing leave the thread's error mode as they found it. Each test sets a
// known mode, calls the platform layer and reads the mode again. The fixture library also reports
// the mode it saw while being loaded, which shows what was in force during the call.
constexpr DWORD callers_mode = SEM_NOGPFAULTERRORBOX;
// Shares no bit with callers_mode, so the combined value seen at load proves that bits were added
// and none replaced.
constexpr DWORD quiet = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

// Declared first in each test, so the runner's own mode returns even when an ASSERT leaves the
// test early.
struct t_mode_restorer {
  DWORD previous = GetThreadErrorMode();
  ~t_mode_restorer() { SetThreadErrorMode(previous, nullptr); }
};

TEST(LibraryWin32, LoadsWithoutErrorBoxesAndGivesTheCallersModeBack) {
  t_mode_restorer restore;
  ASSERT_TRUE(SetThreadErrorMode(callers_mode, nullptr));
  platform::t_library library = platform::load_library(fixture_path());
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(GetThreadErrorMode(), callers_mode);
  using t_mode_at_load = uint32_t (*)();
  const auto mode_at_load =
      reinterpret_cast<t_mode_at_load>(platform::find_symbol(library, "fixture_error_mode_at_load"));
  ASSERT_NE(mode_at_load, nullptr);
  EXPECT_EQ(mode_at_load(), callers_mode | quiet) << "the caller's own bits stay, the quiet ones are added";
  platform::unload_library(library);

  t_temp_folder folder;
  // The file begins with the mark of a Windows executable, but 200 bytes of 0xff follow, so the
  // load must fail.
  write_file(folder / "damaged.dll", std::string("MZ") + std::string(200, '\xff'));
  std::string error;
  EXPECT_EQ(platform::load_library(folder / "damaged.dll", &error), nullptr);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(GetThreadErrorMode(), callers_mode);
}

TEST(ListingWin32, GivesTheCallersModeBack) {
  t_mode_restorer restore;
  ASSERT_TRUE(SetThreadErrorMode(callers_mode, nullptr));
  t_temp_folder folder;
  write_file(folder / "a.dll", "x");
  platform::h_listing listing;
  platform::t_entry entry;
  EXPECT_TRUE(listing.first((folder.path() / "*.dll").string(), entry));
  EXPECT_EQ(GetThreadErrorMode(), callers_mode);
  // Only a.dll matches, so this step reaches the end of the listing, where the mode must be back
  // too.
  EXPECT_FALSE(listing.next(entry));
  EXPECT_EQ(GetThreadErrorMode(), callers_mode);
}

}  // namespace
