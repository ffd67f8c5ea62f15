// The recorder (recorder.cpp): started by the tests in place of a viewer or a launched program.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// The recorder program's path; it records its arguments in "record.txt" (or VEK_RECORD_TO).
inline std::string recorder_path() { return VEK_RECORDER; }

// The file the recorder writes when started in `folder`, as the environment stands now.
inline std::filesystem::path recorder_record(const std::filesystem::path& folder) {
  const char* target = std::getenv("VEK_RECORD_TO");
  return target != nullptr && *target != '\0' ? std::filesystem::path(target) : folder / "record.txt";
}

}  // namespace test_support
