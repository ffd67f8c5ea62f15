// Waiting for what another process does: a file it makes, its end.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace test_support {

// How long a test waits for a process or a file that a process makes: generous, because the first
// programs started in a fresh Wine prefix can take many seconds.
inline constexpr uint32_t process_time_limit_ms = 60000;

// Waits until the file exists; false after the time-out.
bool wait_for_file(const std::filesystem::path& path,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(process_time_limit_ms));

// The bytes of a file that another process renames into place once complete: waits until it can
// be read with content (Wine has been seen to open such a file empty just after the rename);
// empty after the time-out.
std::string read_when_written(const std::filesystem::path& path,
                              std::chrono::milliseconds timeout = std::chrono::milliseconds(process_time_limit_ms));

}  // namespace test_support
