// vek1-cache FILE: lists a program cache file and says whether it is well formed.
// Exit status: 0 well formed, 1 not (or unreadable, or no file), 2 wrong use.
#include <fstream>
#include <iostream>

#include "platform/platform.h"
#include "tools/cache_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vek1-cache FILE\n";
    return 2;
  }
  const std::string file = argv[1];
  // A FIFO would hold the open until a writer came, and a folder or a device has no size to list.
  const uint32_t attributes = platform::file_attributes(file);
  if (attributes != platform::attr_invalid && !platform::is_regular_file(file)) {
    const bool folder = (attributes & platform::attr_directory) != 0;
    std::cerr << "vek1-cache: " << file << (folder ? " is a folder" : " is a FIFO, a device or a socket")
              << ", not a program cache file\n";
    return 1;
  }
  std::ifstream in(platform::file_system_path(file), std::ios::binary);
  if (!in) {
    std::cerr << "vek1-cache: cannot open " << file << "\n";
    return 1;
  }
  return list_cache_file(in, file, std::cout);
}
