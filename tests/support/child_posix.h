// Waiting for a child process on POSIX systems, with a time limit.
#pragma once

#include <chrono>

#include <sys/types.h>

namespace test_support {

// Waits until `deadline` for the child to end and reaps it: its exit status (128 plus the signal
// number for a child that a signal ended); -1 when it still ran at the deadline (it is killed and
// reaped then); -2 when it could not be waited for (errno says why).
int wait_for_child(pid_t child, std::chrono::steady_clock::time_point deadline);

}  // namespace test_support
