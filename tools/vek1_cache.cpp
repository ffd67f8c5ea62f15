// vek1-cache [--dot] FILE: lists a program cache file and says whether it is well formed; with
// --dot, writes the saved objects and links as a Graphviz graph instead.
// Exit status: 0 well formed, 1 not (or unreadable, or out of memory), 2 wrong use (no such file
// among them).
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "objman/cache_streams.h"
#include "platform/platform.h"
#include "platform/stream_path.h"
#include "tools/cache_listing.h"

namespace {

const char* const usage = "usage: vek1-cache [--dot] FILE\n";

int inspect(int argc, char** argv) {
  const bool dot = argc == 3 && std::string(argv[1]) == "--dot";
  if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::cout << usage;
    return 2;
  }
  // Anything that begins with "-" is an option, and --dot is the only one.
  if ((argc != 2 && !dot) || (argc == 2 && argv[1][0] == '-')) {
    std::cerr << usage;
    return 2;
  }
  const std::string file = argv[argc - 1];
  // A FIFO would hold the open until a writer came, and a folder or a device has no size to list.
  const uint32_t attributes = platform::file_attributes(file);
  if (attributes == platform::attr_invalid) {
    std::cerr << "vek1-cache: no such file: " << file << "\n" << usage;
    return 2;
  }
  if (!platform::is_regular_file(file)) {
    const bool folder = (attributes & platform::attr_directory) != 0;
    std::cerr << "vek1-cache: " << file << (folder ? " is a folder" : " is a FIFO, a device or a socket")
              << ", not a program cache file\n";
    return 1;
  }
  // Through the loader's own window of the file, where a block's seeks cost no system call.
  h_cache_readbuf buffer;
  if (!buffer.open(file)) {
    std::cerr << "vek1-cache: cannot open " << file << "\n";
    return 1;
  }
  std::istream in(&buffer);
  return dot ? graph_cache_file(in, file, std::cout, std::cerr) : list_cache_file(in, file, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return inspect(argc, argv);
  } catch (const std::bad_alloc&) {
    // Whatever was written so far stands; the line says why it stops there.
    std::cout.flush();
    static const char text[] = "vek1-cache: out of memory: the file cannot be inspected whole in this process\n";
    std::fwrite(text, 1, sizeof text - 1, stderr);
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "vek1-cache: " << error.what() << "\n";
    return 1;
  }
}
