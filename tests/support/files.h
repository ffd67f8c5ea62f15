// Whole files read and written in one call, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace test_support {

// Writes `content` as the whole file; throws std::runtime_error when it cannot.
void write_file(const std::filesystem::path& path, const std::string& content);
// The file's bytes, empty when there is no such file.
std::string read_file(const std::filesystem::path& path);
// The file's lines without their line feeds, none when there is no such file.
std::vector<std::string> read_lines(const std::filesystem::path& path);

}  // namespace test_support
