// Heap accounting for benchmarks (beside live_heap.h): every operator new in the program adds its
// size and one call here.
#pragma once

#include <cstddef>

namespace bench {
std::size_t heap_bytes();        // bytes requested from operator new since the program started
std::size_t heap_allocations();  // calls of operator new since the program started
}
