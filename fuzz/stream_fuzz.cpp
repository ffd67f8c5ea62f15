// Feeds outside bytes to the stream readers: a budget from the first four bytes, then a mix of
// budgeted and unbudgeted reads chosen by the data itself. The readers must never take more than
// their budget allows, never grow a budget, and never read past what a string count can fill.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "object/stream.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  uint32_t budget = 0;
  read_u32(in, budget, nullptr);
  budget %= 4096;  // keeps the strings that a read without budget may build small
  for (int step = 0; step < 64 && in; ++step) {
    unsigned char choice = 0;
    if (!in.read(reinterpret_cast<char*>(&choice), 1)) break;
    const uint32_t before = budget;
    std::string text = "before";
    switch (choice % 4) {
      case 0:
        read_string(in, text, &budget);
        check(budget <= before);
        check(text == "before" || before - budget == 4 + text.size());
        break;
      case 1: {
        uint32_t value = 0;
        const bool read = read_u32(in, value, &budget);
        check(read ? budget == before - 4 : budget == before);
        break;
      }
      case 2: {
        char destination[300];
        const uint32_t n = choice % 300;
        const bool read = read_bounded(in, destination, n, &budget);
        check(read ? budget == before - n : budget == before);
        break;
      }
      default: {
        // Outside any block: a count is taken as it stands, so keep it to what the data can hold.
        const std::streampos at = in.tellg();
        uint32_t count = 0;
        if (!read_u32(in, count, nullptr) || !in || count > size) break;
        in.seekg(at);
        read_string(in, text, nullptr);
        check(text.size() == count || text == "before");
        break;
      }
    }
  }
  return 0;
}
