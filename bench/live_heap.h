// Live heap accounting for benchmarks, kept by counting_alloc.cpp: every operator new and delete
// in the program (the modules it loads included) moves a count of the bytes in use, and its
// high-water mark.
#pragma once

#include <cstddef>

namespace bench {
std::size_t live_bytes();          // bytes in use now
std::size_t peak_live_bytes();     // the most in use since the last reset
void reset_peak_live_bytes();      // starts a new high-water mark at the bytes in use now
}  // namespace bench
