// What the platform tests share beyond tests/support.
#include "support.h"

#include <stdexcept>

#include "support/program_folder.h"

namespace test_support {

std::string helper_path() { return (program_folder() / VEK_HELPER_NAME).string(); }
std::string fixture_path() { return (program_folder() / VEK_FIXTURE_NAME).string(); }

std::vector<std::string> recorded_arguments(const fs::path& file) {
  // Each argument as its length, a colon, its bytes and a line feed.
  const std::string text = read_file(file);
  std::vector<std::string> arguments;
  size_t at = 0;
  while (at < text.size()) {
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) throw std::runtime_error("damaged record " + file.string());
    const size_t length = std::stoul(text.substr(at, colon - at));
    arguments.push_back(text.substr(colon + 1, length));
    at = colon + 1 + length + 1;
  }
  return arguments;
}

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace test_support
