// Feeds outside bytes to vek1-cache's listing and its graph: both must answer, never crash, hang
// or take more memory than the file could justify, and agree on whether the file is well formed.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/cache_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream listed_in(bytes);
  std::ostringstream listing;
  const int listed = list_cache_file(listed_in, "input.prc", listing);
  std::istringstream drawn_in(bytes);
  std::ostringstream graph;
  std::ostringstream errors;
  const int drawn = graph_cache_file(drawn_in, "input.prc", graph, errors);
  const std::string dot = graph.str();
  if (listed != drawn || dot.rfind("digraph ", 0) != 0 || dot.size() < 2 || dot.substr(dot.size() - 2) != "}\n" ||
      (drawn == 0) != errors.str().empty())
    std::abort();
  return 0;
}
