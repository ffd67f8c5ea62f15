// vek1-cache FILE: lists a program cache file and says whether it is well formed.
// Exit status: 0 well formed, 1 not (or unreadable), 2 wrong use.
#include <fstream>
#include <iostream>

#include "platform/platform.h"
#include "tools/cache_listing.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: vek1-cache FILE\n";
    return 2;
  }
  std::ifstream in(platform::file_system_path(argv[1]), std::ios::binary);
  if (!in) {
    std::cerr << "vek1-cache: cannot open " << argv[1] << "\n";
    return 1;
  }
  return list_cache_file(in, argv[1], std::cout);
}
