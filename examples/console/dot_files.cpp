// dot's files in a temporary folder of the console's own.
#include "dot_files.h"

#include <fstream>
#include <iterator>
#include <random>

namespace fs = std::filesystem;

t_dot_files::t_dot_files() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  if (error) {
    why_ = "no temporary folder: " + error.message();
    return;
  }
  // The random number and the attempt's own are written side by side: 305 on attempt 7 gives
  // "vek1-graph-3057".
  std::random_device random;
  // A folder that exists already is someone else's.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("vek1-graph-" + std::to_string(random()) + std::to_string(attempt));
    // An existing folder makes create_directory return false, so only a folder made by this very
    // call is kept, and later removed.
    if (fs::create_directory(candidate, error)) {
      folder_ = candidate;
      return;
    }
  }
  why_ = "no folder for dot's files in " + base.string() + (error ? ": " + error.message() : "");
}

t_dot_files::~t_dot_files() {
  std::error_code ignored;
  // folder_ is set only after a successful creation, so nothing is removed otherwise. The
  // error_code form keeps a failed removal from throwing out of the destructor.
  if (made()) fs::remove_all(folder_, ignored);
}

bool t_dot_files::write_input(const std::string& text, std::string& why) const {
  std::ofstream input(folder_ / "graph.dot", std::ios::binary);
  input << text;
  // The flush brings out a write error while it can still be reported; a file that did not open
  // fails here too.
  if (input.flush()) return true;
  why = "the graph's text could not be written for dot";
  return false;
}

bool t_dot_files::read_output(std::string& picture, std::string& why) const {
  std::ifstream drawn(folder_ / "picture", std::ios::binary);
  if (drawn) picture.assign(std::istreambuf_iterator<char>(drawn), std::istreambuf_iterator<char>());
  if (drawn && !drawn.bad()) return true;
  why = "dot's picture could not be read back";
  return false;
}
