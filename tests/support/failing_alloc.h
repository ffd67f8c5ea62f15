// A replacement of every global operator new that counts the allocations and can be armed to make
// one of them fail, as memory running out would: the throwing forms throw std::bad_alloc, the
// nothrow forms answer null. Linked only into the programs of the allocation-failure tests (library vek_failing_alloc).
#pragma once

#include <cstdint>

namespace failing_alloc {

// Counts from 0 again; the n-th allocation from now (1 for the next one) fails: once, or with
// every later one until disarmed when lasting.
void arm(uint64_t n, bool lasting = false) noexcept;
// Nothing fails; the count goes on.
void disarm() noexcept;
// Allocations since the last arm.
uint64_t count() noexcept;
// The armed failure has happened since the last arm.
bool fired() noexcept;
// Blocks handed out and not yet given back, whatever was armed.
uint64_t live_blocks() noexcept;

// Arms the n-th allocation from its construction on (1: the first) to fail once, while it lives.
class t_failure {
public:
  explicit t_failure(uint64_t n) noexcept { arm(n); }
  ~t_failure() { disarm(); }
  t_failure(const t_failure&) = delete;
  t_failure& operator=(const t_failure&) = delete;
  bool happened() const noexcept { return fired(); }
};

}  // namespace failing_alloc
