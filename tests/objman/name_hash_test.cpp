#include <cstdio>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "objman/name_index.h"

namespace {

// Names that a program makes by numbering differ only in a few characters at the end, short ones
// in the bytewise tail, long ones in the overlapping last word: each still gets a hash of its
// own, never 0, and their home slots in a table twice their number spread over most of it (a
// random hash fills about 79 %; a hash that ignores the changing characters puts all in one).
// How many probes a lookup takes on them is measured by objman_bench (name_hash_probes).
TEST(NameHash, SpreadsNumberedNames) {
  const char* const patterns[] = {"i_bench:object_%07zu", "i_sprite:enemy_%zu", "i_bench:o_%zu", "i_a:%zu", "%zu"};
  constexpr size_t count = 4096, slots = 2 * count;
  for (const char* pattern : patterns) {
    std::set<uint64_t> hashes;
    std::set<uint64_t> homes;
    char name[64];
    for (size_t i = 0; i < count; ++i) {
      std::snprintf(name, sizeof name, pattern, i);
      const uint64_t hash = name_hash(name);
      EXPECT_NE(hash, 0u) << name;
      hashes.insert(hash);
      homes.insert(hash & (slots - 1));
    }
    EXPECT_EQ(hashes.size(), count) << pattern;
    EXPECT_GT(homes.size(), slots * 7 / 20) << pattern;
  }
}

}  // namespace
