// vek1-cache [--dot] FILE: lists a program cache file and says whether it is well formed; with
// --dot, writes the saved objects and links as a Graphviz graph instead.
// Exit status: 0 well formed, 1 not (or unreadable, or no file), 2 wrong use.
#include <fstream>
#include <iostream>

#include "platform/platform.h"
#include "platform/stream_path.h"
#include "tools/cache_listing.h"

int main(int argc, char** argv) {
  const bool dot = argc == 3 && std::string(argv[1]) == "--dot";
  if ((argc != 2 && !dot) || (argc == 2 && std::string(argv[1]) == "--dot")) {
    std::cerr << "usage: vek1-cache [--dot] FILE\n";
    return 2;
  }
  const std::string file = argv[argc - 1];
  // A FIFO would hold the open until a writer came, and a folder or a device has no size to list.
  const uint32_t attributes = platform::file_attributes(file);
  if (attributes != platform::attr_invalid && !platform::is_regular_file(file)) {
    const bool folder = (attributes & platform::attr_directory) != 0;
    std::cerr << "vek1-cache: " << file << (folder ? " is a folder" : " is a FIFO, a device or a socket")
              << ", not a program cache file\n";
    return 1;
  }
  std::ifstream in(platform::stream_path(file), std::ios::binary);
  if (!in) {
    std::cerr << "vek1-cache: cannot open " << file << "\n";
    return 1;
  }
  return dot ? graph_cache_file(in, file, std::cout, std::cerr) : list_cache_file(in, file, std::cout);
}
