#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objman/name_index.h"

namespace {

// The mean length of a successful search when the hashes fill a linear-probing table, at most
// half full, as the indexes use them (the home slot is the hash's low bits).
double mean_probe(const std::vector<uint64_t>& hashes) {
  size_t size = 16;
  while (hashes.size() * 2 > size) size *= 2;
  std::vector<bool> taken(size, false);
  size_t total = 0;
  for (uint64_t hash : hashes) {
    size_t at = hash & (size - 1);
    for (++total; taken[at]; ++total) at = (at + 1) & (size - 1);
    taken[at] = true;
  }
  return static_cast<double>(total) / static_cast<double>(hashes.size());
}

// Names that a program makes by numbering: they differ only in a few characters at the end. A
// random hash gives about 1.3 to 1.5 probes here; a weak last step gave more than 4.
TEST(NameHash, SpreadsNumberedNames) {
  const struct {
    const char* pattern;
    size_t count;
  } families[] = {
      {"i_bench:object_%07zu", 100000},
      {"i_bench:object_%07zu", 1000000},
      {"i_sprite:enemy_%zu", 1000000},
      {"i_bench:o_%zu", 100000},
      {"i_a:%zu", 100000},
  };
  for (const auto& family : families) {
    std::vector<uint64_t> hashes;
    char name[64];
    for (size_t i = 0; i < family.count; ++i) {
      std::snprintf(name, sizeof name, family.pattern, i);
      hashes.push_back(name_hash(name));
    }
    EXPECT_LT(mean_probe(hashes), 2.0) << family.pattern << " x " << family.count;
  }
}

}  // namespace
