// A temporary folder to place the fixture modules and the console module in, and to read what the
// fixtures logged there. Header only: the test program defines VEK_FIXTURE_DIR (where the fixture
// modules are built) and VEK_CONSOLE_MODULE (the console module's file).
#pragma once

#include <string>
#include <vector>

#include "files.h"
#include "temp_folder.h"

namespace test_support {

// A temporary folder with fixture modules placed in it on request.
class t_fixture_folder : public t_temp_folder {
public:
  // Copies the fixture module built as `fixture`.dll to `relative`.
  void place_fixture(const std::string& fixture, const std::string& relative) const {
    copy_in(std::filesystem::path(VEK_FIXTURE_DIR) / (fixture + ".dll"), relative);
  }
  void place_console(const std::string& relative) const { copy_in(VEK_CONSOLE_MODULE, relative); }

  // The fixture modules' log lines so far (they log to "fixture_log.txt" in the current folder).
  std::vector<std::string> log() const { return read_lines(path() / "fixture_log.txt"); }
  // The log lines that start with prefix.
  std::vector<std::string> log_of(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : log())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  void clear_log() const {
    std::error_code ignored;
    std::filesystem::remove(path() / "fixture_log.txt", ignored);
  }
};

}  // namespace test_support
