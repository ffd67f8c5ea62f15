// Waiting for a file that another process makes.
#include "wait_for_file.h"

#include <thread>

#include "files.h"

namespace test_support {

bool wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ignored;
  // The error code overload does not throw; a path that cannot be examined counts as not there
  // yet, and the loop tries again.
  while (!std::filesystem::exists(path, ignored)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string read_when_written(const std::filesystem::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    std::string content = read_file(path);
    // The file is read before the clock is checked, so even a zero time-out gets one attempt.
    // Missing and empty files look alike here, and both are retried.
    if (!content.empty() || std::chrono::steady_clock::now() > deadline) return content;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace test_support
