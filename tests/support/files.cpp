// Whole files read and written in one call, byte for byte.
#include "files.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace test_support {

void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  // One check covers a failed open as well as a failed write, since a stream that did not open
  // refuses the output.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // With an unopened file nothing is inserted, which leaves the string empty.
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> read_lines(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  // A final line feed adds no empty line: "a\nb" and "a\nb\n" both give two lines.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace test_support
