// A fresh temporary folder that is the current folder while a test runs, with helpers to place
// fixture modules in it and to read what the fixtures logged.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class workspace {
public:
  std::filesystem::path root;

  workspace() : previous_(std::filesystem::current_path()) {
    std::random_device seed;
    root = std::filesystem::temp_directory_path() / ("vek1_test_" + std::to_string(seed()));
    std::filesystem::create_directories(root);
    std::filesystem::current_path(root);
  }
  ~workspace() {
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  workspace(const workspace&) = delete;
  workspace& operator=(const workspace&) = delete;

  // Copies the fixture module built as `fixture`.dll to folder/as_name (relative to root).
  void place(const std::string& fixture, const std::string& relative_path) const {
    const std::filesystem::path target = root / relative_path;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(std::filesystem::path(VEK_FIXTURE_DIR) / (fixture + ".dll"), target,
                               std::filesystem::copy_options::overwrite_existing);
  }
  void write(const std::string& relative_path, const std::string& content) const {
    const std::filesystem::path target = root / relative_path;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << content;
  }

  // The fixtures' log lines so far.
  std::vector<std::string> log() const {
    std::vector<std::string> lines;
    std::ifstream in(root / "fixture_log.txt");
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The log lines that start with prefix.
  std::vector<std::string> log_of(const std::string& prefix) const {
    std::vector<std::string> lines;
    for (const auto& line : log())
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
  }
  void clear_log() const {
    std::error_code ignored;
    std::filesystem::remove(root / "fixture_log.txt", ignored);
  }

private:
  std::filesystem::path previous_;
};
