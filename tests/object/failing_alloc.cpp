// Replaces the global allocation functions of this test program; see failing_alloc.h.
#include "failing_alloc.h"

#include <cstdlib>
#include <new>

namespace {
std::size_t countdown = 0;  // 0: no failure armed; else allocations until the failing one
bool reached = false;
// A failed call throws before the increment, so only blocks really handed out are counted.
std::size_t live = 0;
}  // namespace

failing_alloc::t_failure::t_failure(std::size_t n) {
  countdown = n;
  reached = false;
}
// Disarms a countdown that was not used up, which would otherwise fail an allocation in later
// code.
failing_alloc::t_failure::~t_failure() { countdown = 0; }
bool failing_alloc::t_failure::happened() const { return reached; }
std::size_t failing_alloc::live_blocks() { return live; }

void* operator new(std::size_t size) {
  // With n = 2 the first call lowers the count to 1 and goes on; the second reaches 0 and throws.
  // At 0 nothing is armed, so the next call can succeed.
  if (countdown != 0 && --countdown == 0) {
    reached = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which the next line would take for exhausted memory.
  void* p = std::malloc(size > 0 ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  ++live;
  return p;
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  --live;
  std::free(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
