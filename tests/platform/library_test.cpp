// Dynamic libraries: the fixture library through the real loader, and files that are no library.
#include "fixtures/fixture_api.h"
#include "platform/library_names.h"
#include "platform/platform.h"
#include "support.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

using namespace test_support;

TEST(Library, LoadsFindsTheUndecoratedExportAndUnloadsInBothPathForms) {
  for (const std::string& path : {fixture_path(), backslashed(fixture_path())}) {
    std::string error;
    platform::t_library library = platform::load_library(path, &error);
    ASSERT_NE(library, nullptr) << path << ": " << error;
    void* symbol = platform::find_symbol(library, "GetFactory", &error);
    ASSERT_NE(symbol, nullptr) << error;
    // The symbol comes back as a plain address, so the cast must name the function's real type.
    // The call has to come before the unload, which may take the code out of memory.
    EXPECT_EQ(reinterpret_cast<fixture::t_get_factory>(symbol)(), 42);
    EXPECT_TRUE(platform::unload_library(library, &error)) << error;
  }
}

TEST(Library, MissingSymbolIsNullWithText) {
  platform::t_library library = platform::load_library(fixture_path());
  ASSERT_NE(library, nullptr);
  std::string error;
  // A failed lookup gives up nothing: the library is still loaded and is unloaded below.
  EXPECT_EQ(platform::find_symbol(library, "NoSuchExport", &error), nullptr);
  EXPECT_FALSE(error.empty());
  platform::unload_library(library);
}

TEST(Library, FilesThatAreNoLibraryFailCleanly) {
  t_temp_folder folder;
  write_file(folder / "text.dll", "this is not a library\r\n");
  write_file(folder / "empty.dll", "");
  for (const std::string& path : {folder / "missing.dll", folder / "text.dll", folder / "empty.dll"}) {
    // Declared anew for each path, so the text of one failure cannot pass for the text of the
    // next.
    std::string error;
    EXPECT_EQ(platform::load_library(path, &error), nullptr) << path;
    EXPECT_FALSE(error.empty()) << path;
  }
}

// Later code throws the engine's exceptions in a module and catches them in the executable; this
// holds only when both share one C++ run-time and unwinder.
TEST(Library, ExceptionsThrownInTheLibraryAreCaughtInTheProgram) {
  // The argument picks the case: 0 throws a t_error, 1 a t_code and 2 nothing. ADD_FAILURE records
  // a failure without throwing, so a call that wrongly returns does not skip the cases after it.
  platform::t_library library = platform::load_library(fixture_path());
  ASSERT_NE(library, nullptr);
  auto thrower = reinterpret_cast<fixture::t_throw>(platform::find_symbol(library, "fixture_throw"));
  ASSERT_NE(thrower, nullptr);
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
  // Unloaded only after both handlers have ended, since an exception object may need code from the
  // library until it is destroyed.
  platform::unload_library(library);
}

// The crash report's names: a library loaded from a copy is named by the file it was copied from,
// from the load to the unload; a load that fails names nothing.
TEST(Library, ACopyIsNamedByItsModuleFileUntilItIsUnloaded) {
  t_temp_folder folder;
  const std::string copy = folder / "copy.dll";
  std::filesystem::copy_file(fixture_path(), copy);
  write_file(folder / "text.dll", "this is not a library\r\n");
  const std::string module_file = fixture_path();
  platform::t_file_identity copied, text;
  // The table is searched by volume and index, not by path, so the test needs the identities of
  // the very files it loads.
  ASSERT_TRUE(platform::file_identity(copy, copied));
  ASSERT_TRUE(platform::file_identity(folder / "text.dll", text));

  EXPECT_EQ(platform::load_library(folder / "text.dll", nullptr, &module_file), nullptr);
  EXPECT_EQ(platform::library_names.find(text.volume, text.index), nullptr) << "a load that failed";

  platform::t_library library = platform::load_library(copy, nullptr, &module_file);
  ASSERT_NE(library, nullptr);
  const char* const name = platform::library_names.find(copied.volume, copied.index);
  ASSERT_NE(name, nullptr);
  EXPECT_TRUE(std::filesystem::path(name).is_absolute()) << name;
  // Compared as files, because the absolute name need not be spelled as fixture_path() is. The
  // check after it compares the two pointers, not their texts: the lookup by handle must lead to
  // the same stored string as the lookup by identity.
  EXPECT_TRUE(std::filesystem::equivalent(name, module_file)) << name;
  EXPECT_EQ(platform::library_names.find_loaded(library), name);
  platform::unload_library(library);
  EXPECT_EQ(platform::library_names.find(copied.volume, copied.index), nullptr);
  EXPECT_EQ(platform::library_names.find_loaded(library), nullptr);
}

TEST(LibraryNames, AFullTableNamesNoMoreUntilAnEntryGoes) {
  const auto names = std::make_unique<platform::t_library_names>();
  const char* const name = "module.dll";
  // Made-up handles, distinct and not null, stand for loaded libraries: entry 7 gets 0x1007. No
  // real library is needed to fill the table.
  const auto library_of = [](size_t i) { return reinterpret_cast<const void*>(0x1000 + i); };
  for (size_t i = 0; i < platform::t_library_names::most_libraries; ++i) {
    // Naming comes in two steps, as around a real load: name() takes an entry for the file and
    // gives its number, then loaded() ties the handle to that entry. The 10 is the length of
    // "module.dll".
    const int entry = names->name(1, i, name, 10);
    ASSERT_GE(entry, 0) << i;
    names->loaded(entry, library_of(i));
  }
  // Index 9999 is not among those filled in above. A full table answers -1 and must not list the
  // refused file.
  EXPECT_EQ(names->name(1, 9999, name, 10), -1);
  EXPECT_EQ(names->find(1, 9999), nullptr);
  // Forgetting by handle frees the one entry, so the name refused a moment ago now finds room.
  names->forget(library_of(7));
  EXPECT_EQ(names->find(1, 7), nullptr);
  const int entry = names->name(1, 9999, name, 10);
  ASSERT_GE(entry, 0);
  EXPECT_STREQ(names->find(1, 9999), "module.dll");
  names->loaded(entry, nullptr);  // it did not load
  EXPECT_EQ(names->find(1, 9999), nullptr);
  // A neighbour of the forgotten entry 7 keeps its name through both removals.
  EXPECT_STREQ(names->find(1, 8), "module.dll");
}
