// support.h: small helpers shared by the platform tests: temporary folders, files, fixtures.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

namespace fs = std::filesystem;

// The folder of the running test program, beside the helper and the fixture.
fs::path build_folder();
std::string helper_path();   // the helper program that the tests start
std::string fixture_path();  // the fixture library that the tests load

// A fresh folder under the system's temporary folder, removed with everything in it.
class t_temp_folder {
public:
  t_temp_folder();
  ~t_temp_folder();
  t_temp_folder(const t_temp_folder&) = delete;
  t_temp_folder& operator=(const t_temp_folder&) = delete;
  const fs::path& path() const { return folder; }
  std::string operator/(const std::string& name) const { return (folder / name).string(); }

private:
  fs::path folder;
};

// A name that no other test process uses at the same time.
std::string unique_name(const std::string& stem);

void write_file(const fs::path& path, const std::string& content);
std::string read_file(const fs::path& path);
// How long a test waits for a process or a file that a process makes: generous, because the first
// programs started in a fresh Wine prefix can take many seconds.
inline constexpr uint32_t process_time_limit_ms = 60000;

// Waits until the file exists; false after the time-out.
bool wait_for_file(const fs::path& path,
                   std::chrono::milliseconds timeout = std::chrono::milliseconds(process_time_limit_ms));

// The arguments that the helper's "record" command wrote, in order.
std::vector<std::string> recorded_arguments(const fs::path& file);

// The same path with every slash turned into a backslash (the engine's own form).
std::string backslashed(std::string path);

// Sets or unsets an environment variable for the life of the object.
class t_environment {
public:
  t_environment(const std::string& variable, const std::string* value);
  ~t_environment();
  t_environment(const t_environment&) = delete;
  t_environment& operator=(const t_environment&) = delete;

private:
  std::string name;
  bool had_value;
  std::string old_value;
};

}  // namespace test_support
