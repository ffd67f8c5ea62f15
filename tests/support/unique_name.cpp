// Names that no other test process uses at the same time.
#include "unique_name.h"

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>

namespace test_support {

std::string unique_name(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed = std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::ostringstream text;
  text << stem << "_" << std::hex << seed << "_" << counter++;
  return text.str();
}

}  // namespace test_support
