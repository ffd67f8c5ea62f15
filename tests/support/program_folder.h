// Where the running test program lies: the programs and libraries it starts are built beside it.
#pragma once

#include <filesystem>

namespace test_support {

// The folder of the running program's own file.
std::filesystem::path program_folder();

}  // namespace test_support
