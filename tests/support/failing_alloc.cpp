// Replaces every global allocation function of the program it is linked into; see failing_alloc.h.
#include "support/failing_alloc.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

// Plain static state shared by the functions below; constant initialisation gives it its values
// before dynamic initialisers run, so allocations made that early are already counted.
uint64_t counted = 0;
uint64_t fail_at = 0;  // 0: none
bool fail_on = false;  // every allocation from fail_at on fails
bool has_fired = false;
// Raised for blocks that were really obtained and lowered for non-null frees. arm leaves it alone,
// so a test can compare it before and after a failure to find a leak.
uint64_t live = 0;

// Counts one allocation; whether it is to fail.
bool fails() noexcept {
  // Failed attempts count too, which keeps the n-th allocation the same whatever its outcome.
  ++counted;
  // With fail_at 3, calls 1 and 2 pass, call 3 fails, and call 4 passes unless fail_on is set. The
  // test for 0 comes first, so a disarmed state ignores fail_on.
  if (fail_at == 0 || counted < fail_at || (counted > fail_at && !fail_on)) return false;
  has_fired = true;
  return true;
}

// A null from the system allocator is passed on uncounted, so genuine exhaustion does not disturb
// the live count.
void* counted_in(void* place) noexcept {
  if (place != nullptr) ++live;
  return place;
}

void* take(std::size_t size) noexcept {
  if (fails()) return nullptr;
  // malloc(0) may answer null, which take_or_throw would take for a failure; asking for one byte
  // gives an empty request a block of its own.
  return counted_in(std::malloc(size == 0 ? 1 : size));
}

void* take_aligned(std::size_t size, std::align_val_t align) noexcept {
  if (fails()) return nullptr;
  // posix_memalign accepts only alignments that are multiples of the pointer size, so a smaller
  // one is raised: 4 becomes 8 in a 64-bit process.
  const std::size_t alignment = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*)
                                                                                : static_cast<std::size_t>(align);
#if defined(_WIN32)
  return counted_in(_aligned_malloc(size == 0 ? 1 : size, alignment));
#else
  void* place = nullptr;
  // posix_memalign reports failure by its return value, not through place, so that value decides
  // between the block and null.
  return counted_in(posix_memalign(&place, alignment, size == 0 ? 1 : size) == 0 ? place : nullptr);
#endif
}

void give(void* place) noexcept {
  if (place != nullptr) --live;
  std::free(place);
}

// Kept apart from give because a block from _aligned_malloc must go back through _aligned_free;
// passing it to free would corrupt the heap.
void give_aligned(void* place) noexcept {
  if (place != nullptr) --live;
#if defined(_WIN32)
  _aligned_free(place);
#else
  std::free(place);
#endif
}

void* take_or_throw(std::size_t size) {
  void* const place = take(size);
  if (place == nullptr) throw std::bad_alloc();
  return place;
}

void* take_aligned_or_throw(std::size_t size, std::align_val_t align) {
  void* const place = take_aligned(size, align);
  if (place == nullptr) throw std::bad_alloc();
  return place;
}

}  // namespace

namespace failing_alloc {

void arm(uint64_t n, bool lasting) noexcept {
  counted = 0;
  fail_at = n;
  fail_on = lasting;
  has_fired = false;
}

// Leaves counted and has_fired as they are, so count and fired can still be read afterwards.
void disarm() noexcept { fail_at = 0; }

uint64_t count() noexcept { return counted; }

bool fired() noexcept { return has_fired; }

uint64_t live_blocks() noexcept { return live; }

}  // namespace failing_alloc

void* operator new(std::size_t size) { return take_or_throw(size); }
void* operator new[](std::size_t size) { return take_or_throw(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return take(size); }
void* operator new(std::size_t size, std::align_val_t align) { return take_aligned_or_throw(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return take_aligned_or_throw(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return take_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  return take_aligned(size, align);
}

void operator delete(void* place) noexcept { give(place); }
void operator delete[](void* place) noexcept { give(place); }
// The size is not needed: the C allocator finds it from the pointer, so sized and unsized forms
// share one path.
void operator delete(void* place, std::size_t) noexcept { give(place); }
void operator delete[](void* place, std::size_t) noexcept { give(place); }
void operator delete(void* place, const std::nothrow_t&) noexcept { give(place); }
void operator delete[](void* place, const std::nothrow_t&) noexcept { give(place); }
void operator delete(void* place, std::align_val_t) noexcept { give_aligned(place); }
void operator delete[](void* place, std::align_val_t) noexcept { give_aligned(place); }
void operator delete(void* place, std::size_t, std::align_val_t) noexcept { give_aligned(place); }
void operator delete[](void* place, std::size_t, std::align_val_t) noexcept { give_aligned(place); }
void operator delete(void* place, std::align_val_t, const std::nothrow_t&) noexcept { give_aligned(place); }
void operator delete[](void* place, std::align_val_t, const std::nothrow_t&) noexcept { give_aligned(place); }
