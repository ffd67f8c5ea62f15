// Replaces the global allocation functions with ones that keep the bytes in use and their peak,
// by the allocator's own size of every block.
#include "live_heap.h"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace {
std::size_t live = 0;
std::size_t peak = 0;
}  // namespace

std::size_t bench::live_bytes() { return live; }
std::size_t bench::peak_live_bytes() { return peak; }
void bench::reset_peak_live_bytes() { peak = live; }

void* operator new(std::size_t size) {
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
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
