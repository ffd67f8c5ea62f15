// Engines let go at the same instant, as closely as each platform can: every process is started
// held back, and all are released together.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "engine.h"

namespace engine_test {

// Starts one engine per folder with the command line, releases them all at once and waits for
// each: its exit status, or -1 for one that still ran after the limit (it is ended then).
std::vector<int> start_together(const std::vector<const t_fixture_folder*>& folders, const std::string& command_line,
                                std::chrono::milliseconds limit);

// How many pairs the racing test starts: process creation costs ten times more under Wine.
extern const int racing_pairs;

}  // namespace engine_test
