// The loader's text on POSIX: a missing C++ symbol named as its source spells it.
#include "platform/platform.h"
#include "support.h"
#include "support/program_folder.h"

#include <gtest/gtest.h>

TEST(Library, UndefinedSymbolIsNamedDemangled) {
  std::string error;
  const std::string path = (test_support::program_folder() / VEK_UNDEFINED_FIXTURE_NAME).string();
  EXPECT_EQ(platform::load_library(path, &error), nullptr);
  EXPECT_NE(error.find("undefined symbol: fixture::missing_symbol(int)"), std::string::npos) << error;
  EXPECT_EQ(error.find("_ZN7fixture14missing_symbolEi"), std::string::npos) << error;
}
