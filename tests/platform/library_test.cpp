// Dynamic libraries: the fixture library through the real loader, and files that are no library.
#include "fixtures/fixture_api.h"
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace test_support;

// Takes the platform loader through its full cycle: load a library, look up an export, call it
// through a cast pointer, unload. The tests cover success, a missing export, files that cannot be
// loaded and exceptions that cross the module border. A failure is expected as a null result plus
// a text in the caller's string. A symbol is called only while its library is still loaded.
TEST(Library, LoadsFindsTheUndecoratedExportAndUnloadsInBothPathForms) {
  // On POSIX a backslash is an ordinary character in a file name, so there the second round passes
  // only if the loader converts the path itself.
  for (const std::string& path : {fixture_path(), backslashed(fixture_path())}) {
    std::string error;
    platform::t_library library = platform::load_library(path, &error);
    ASSERT_NE(library, nullptr) << path << ": " << error;
    void* symbol = platform::find_symbol(library, "GetFactory", &error);
    ASSERT_NE(symbol, nullptr) << error;
    EXPECT_EQ(reinterpret_cast<fixture::t_get_factory>(symbol)(), 42);
    EXPECT_TRUE(platform::unload_library(library, &error)) << error;
  }
}

TEST(Library, MissingSymbolIsNullWithText) {
  platform::t_library library = platform::load_library(fixture_path());
  ASSERT_NE(library, nullptr);
  std::string error;
  EXPECT_EQ(platform::find_symbol(library, "NoSuchExport", &error), nullptr);
  EXPECT_FALSE(error.empty());
  platform::unload_library(library);
}

TEST(Library, FilesThatAreNoLibraryFailCleanly) {
  t_temp_folder folder;
  write_file(folder / "text.dll", "this is not a library\r\n");
  write_file(folder / "empty.dll", "");
  for (const std::string& path : {folder / "missing.dll", folder / "text.dll", folder / "empty.dll"}) {
    std::string error;
    EXPECT_EQ(platform::load_library(path, &error), nullptr) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

// Later code throws the engine's exceptions in a module and catches them in the executable; this
// holds only when both share one C++ run-time and unwinder.
TEST(Library, ExceptionsThrownInTheLibraryAreCaughtInTheProgram) {
  platform::t_library library = platform::load_library(fixture_path());
  ASSERT_NE(library, nullptr);
  auto thrower = reinterpret_cast<fixture::t_throw>(platform::find_symbol(library, "fixture_throw"));
  ASSERT_NE(thrower, nullptr);
  // The argument picks what the library does: 0 throws a t_error with code 7, 1 throws a t_code, 2
  // throws nothing.
  try {
    thrower(0);
    ADD_FAILURE() << "nothing was thrown";
  } catch (const fixture::t_error& error) {
    EXPECT_STREQ(error.what(), "thrown in the library");
    EXPECT_EQ(error.code, 7);
  }
  try {
    thrower(1);
    ADD_FAILURE() << "nothing was thrown";
  } catch (fixture::t_code code) {
    EXPECT_EQ(code, fixture::code_thrown);
  }
  EXPECT_NO_THROW(thrower(2));
  // Unloading comes after both handlers have ended, since a caught exception can still need type
  // data or a destructor that lives in the library.
  platform::unload_library(library);
}
