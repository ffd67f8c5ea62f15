/*
 * Replaces the global operator new and delete so that each allocation made through them is counted
 * and a chosen one can be made to fail. The new forms go through take or take_aligned, which ask
 * fails() before touching the heap; the throwing forms turn a null into std::bad_alloc, the
 * nothrow forms return it. arm() restarts the count and sets the failure point, and count() and
 * fired() then report on the run.
 */
#include "failing_alloc.h"

#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

uint64_t counted = 0;
uint64_t fail_at = 0;  // 0: none
bool fail_on = false;  // every allocation from fail_at on fails
bool has_fired = false;

// Counts one allocation; whether it is to fail.
bool fails() noexcept {
  // Counted before the test, so the first allocation after arm() is number 1 and a failed one
  // counts too.
  ++counted;
  // After arm(3, false), allocations 1 and 2 pass, 3 fails and 4 passes again; with lasting true,
  // 4 and all later ones fail as well.
  if (fail_at == 0 || counted < fail_at || (counted > fail_at && !fail_on)) return false;
  has_fired = true;
  return true;
}

void* take(std::size_t size) noexcept {
  if (fails()) return nullptr;
  // malloc(0) may return null, which callers here would take for a failure, so an empty request
  // asks for one byte.
  return std::malloc(size == 0 ? 1 : size);
}

void* take_aligned(std::size_t size, std::align_val_t align) noexcept {
  if (fails()) return nullptr;
  // posix_memalign rejects alignments below the size of a pointer, so smaller ones are raised to
  // it: 4 becomes 8 where pointers have 8 bytes.
  const std::size_t alignment = static_cast<std::size_t>(align) < sizeof(void*) ? sizeof(void*)
                                                                                : static_cast<std::size_t>(align);
#if defined(_WIN32)
  return _aligned_malloc(size == 0 ? 1 : size, alignment);
#else
  void* place = nullptr;
  return posix_memalign(&place, alignment, size == 0 ? 1 : size) == 0 ? place : nullptr;
#endif
}

void give_aligned(void* place) noexcept {
#if defined(_WIN32)
  // Memory from _aligned_malloc must go back through _aligned_free; free() would corrupt the heap.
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

// Leaves the count and has_fired as they are, so both can still be read afterwards.
void disarm() noexcept { fail_at = 0; }

uint64_t count() noexcept { return counted; }

bool fired() noexcept { return has_fired; }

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

void operator delete(void* place) noexcept { std::free(place); }
void operator delete[](void* place) noexcept { std::free(place); }
void operator delete(void* place, std::size_t) noexcept { std::free(place); }
void operator delete[](void* place, std::size_t) noexcept { std::free(place); }
void operator delete(void* place, const std::nothrow_t&) noexcept { std::free(place); }
void operator delete[](void* place, const std::nothrow_t&) noexcept { std::free(place); }
void operator delete(void* place, std::align_val_t) noexcept { give_aligned(place); }
void operator delete[](void* place, std::align_val_t) noexcept { give_aligned(place); }
void operator delete(void* place, std::size_t, std::align_val_t) noexcept { give_aligned(place); }
void operator delete[](void* place, std::size_t, std::align_val_t) noexcept { give_aligned(place); }
void operator delete(void* place, std::align_val_t, const std::nothrow_t&) noexcept { give_aligned(place); }
void operator delete[](void* place, std::align_val_t, const std::nothrow_t&) noexcept { give_aligned(place); }
