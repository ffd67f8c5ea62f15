// What the platform tests share beyond tests/support: the helper program they start, the library
// they load, and the helper's record of its arguments.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/environment.h"
#include "support/files.h"
#include "support/temp_folder.h"
#include "support/unique_name.h"
#include "support/wait_for_file.h"

namespace test_support {

namespace fs = std::filesystem;

std::string helper_path();   // the helper program that the tests start, beside the test program
std::string fixture_path();  // the fixture library that the tests load, beside the test program

// The arguments that the helper's "record" command wrote, in order.
std::vector<std::string> recorded_arguments(const fs::path& file);

// The same path with every slash turned into a backslash (the engine's own form).
std::string backslashed(std::string path);

}  // namespace test_support
