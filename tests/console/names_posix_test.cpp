// What only POSIX file names hold: a module file named with a terminal escape and a line end is
// listed by modules with both escaped, on the line of its own module.
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "console_fixture.h"

namespace console_test {
namespace {

using ConsoleNames = ConsoleTest;

TEST_F(ConsoleNames, ModuleFileNamedWithAnEscapeAndALineEndIsListedEscaped) {
  fs::copy_file(VEK_DEMO_POWER_MODULE, folder.path() / "bin" / "po\x1b[2Jwer\nforged.dll");
  const std::string answer = session("modules\n");
  EXPECT_EQ(answer.find('\x1b'), std::string::npos) << answer;
  EXPECT_NE(answer.find("po\\x1B[2Jwer\\x0Aforged  "), std::string::npos) << "its name" << answer;
  EXPECT_NE(answer.find("bin/po\\x1B[2Jwer\\x0Aforged.dll\n"), std::string::npos) << "its file" << answer;
  std::istringstream lines(answer);
  for (std::string line; std::getline(lines, line);)
    EXPECT_NE(line.rfind("forged", 0), 0u) << "a line that the name began: " << answer;
}

}  // namespace
}  // namespace console_test
