// Replaces the global allocation functions so benchmarks can count the heap use of an object.
#include "counting_alloc.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t requested = 0;
std::size_t calls = 0;
}

std::size_t bench::heap_bytes() { return requested; }
std::size_t bench::heap_allocations() { return calls; }

void* operator new(std::size_t size) {
  requested += size;
  ++calls;
  if (void* p = std::malloc(size > 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
