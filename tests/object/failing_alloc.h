// Allocation failures on demand, for the tests of what a failed allocation leaves behind: this
// test program's global operator new counts its calls and can be told to fail one of them, and
// every block handed out and not yet returned is counted.
#pragma once

#include <cstddef>

namespace failing_alloc {

// While it lives, the n-th allocation from its construction on throws std::bad_alloc (1: the
// first); only that one.
class t_failure {
public:
  explicit t_failure(std::size_t n);
  ~t_failure();
  t_failure(const t_failure&) = delete;
  t_failure& operator=(const t_failure&) = delete;
  bool happened() const;  // the failing allocation was reached
};

std::size_t live_blocks();  // blocks from operator new not yet given back

}  // namespace failing_alloc
