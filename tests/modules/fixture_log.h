// Fixture modules record what the core asked of them, one line per event, in "fixture_log.txt"
// in the current folder, so that a test (or a run of the real executable) can check the order.
#pragma once

#include <cstdio>
#include <string>

inline void fixture_log(const std::string& line) {
  if (std::FILE* file = std::fopen("fixture_log.txt", "ab")) {
    std::fputs((line + "\n").c_str(), file);
    std::fclose(file);
  }
}
