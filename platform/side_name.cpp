// side_name.cpp: side names that two saves, in one process or in two, do not share.
#include "side_name.h"

#include <atomic>
#include <chrono>

namespace platform::side {

namespace {

// SplitMix64: spreads a counter over every bit, so consecutive names differ everywhere.
uint64_t mixed(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

}  // namespace

std::string candidate(const std::string& base, uint64_t process) {
  static std::atomic<uint64_t> calls{0};
  const auto now = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  uint64_t bits = mixed(mixed(process) ^ mixed(now) ^ calls.fetch_add(1));
  // Lower case and digits only: the same name on file systems that ignore case.
  constexpr char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string unique(10, '0');
  for (char& digit : unique) {
    digit = digits[bits % 36];
    bits /= 36;
  }
  const std::string stem = base.empty() || base.size() > longest_stem ? std::string("vek1-save") : base;
  return stem + "." + unique + ".saving";
}

}  // namespace platform::side
