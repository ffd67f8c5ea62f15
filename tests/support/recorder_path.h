// The recorder (recorder.cpp): started by the tests in place of a viewer or a launched program.
#pragma once

#include <string>

namespace test_support {

// The recorder program's path; it records its arguments in "record.txt" (or VEK_RECORD_TO).
inline std::string recorder_path() { return VEK_RECORDER; }

}  // namespace test_support
