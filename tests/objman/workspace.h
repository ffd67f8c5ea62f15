// A fixture folder (support/fixture_folder.h) that is the current folder while a test runs, where
// the manager looks for its modules and the fixtures write their log.
#pragma once

#include <filesystem>

#include "support/fixture_folder.h"

class workspace : public test_support::t_fixture_folder {
public:
  workspace() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(path()); }
  ~workspace() { std::filesystem::current_path(previous_); }
  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;

private:
  std::filesystem::path previous_;
};
