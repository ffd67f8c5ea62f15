// Replaces the global allocation functions so benchmarks can count the heap use of an object: the
// bytes and calls asked for, and the bytes in use with their peak, by the allocator's own size of
// every block.
#include "counting_alloc.h"
#include "live_heap.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::size_t requested = 0;
std::size_t calls = 0;
std::size_t live = 0;
std::size_t peak = 0;
}  // namespace

std::size_t bench::heap_bytes() { return requested; }
std::size_t bench::heap_allocations() { return calls; }
std::size_t bench::live_bytes() { return live; }
std::size_t bench::peak_live_bytes() { return peak; }
void bench::reset_peak_live_bytes() { peak = live; }

void* operator new(std::size_t size) {
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  requested += size;
  ++calls;
  live += malloc_usable_size(p);
  if (live > peak) peak = live;
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  live -= malloc_usable_size(p);
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
