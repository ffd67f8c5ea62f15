// Names that no other test process uses at the same time: for folders, semaphores and the like.
#pragma once

#include <string>

namespace test_support {

// `stem` followed by a number of this process and a count.
std::string unique_name(const std::string& stem);

}  // namespace test_support
