#include "shell/single_instance.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "objman/trace.h"
#include "platform/platform.h"

namespace {

// Process-wide: the fatal path ends the process without releasing it, and the process exit
// closes it.
platform::h_semaphore& instance_semaphore() {
  static platform::h_semaphore semaphore;
  return semaphore;
}

// Waits in slices until the semaphore is signalled or Escape is down. A person at a terminal, or
// one who asked for the trace, is told once, when the first slice has passed, why nothing happens
// and how to end it.
void wait_on(platform::h_semaphore& semaphore) {
  for (bool told = false;; told = true) {
    const platform::t_wait_result result = semaphore.wait(instance_wait_slice_ms);
    if (result == platform::t_wait_result::signalled) return;
    if (!told && (platform::standard_error_is_terminal() || trace::requested() != 0)) {
      std::fputs(instance_waiting_text, stderr);
      std::fflush(stderr);  // the Windows run-time buffers it when it goes to a file
    }
    // A wait that fails at once must not turn the Escape poll into a busy loop.
    if (result == platform::t_wait_result::failed)
      std::this_thread::sleep_for(std::chrono::milliseconds(instance_wait_slice_ms));
    if (platform::escape_down()) return;
  }
}

}  // namespace

void wait_for_previous_instance() {
  platform::h_semaphore previous = platform::h_semaphore::open_existing(instance_semaphore_name);
  if (!previous) return;
  wait_on(previous);
  // Kept as this instance's own: closed first, the semaphore could vanish for a moment, long
  // enough for a new instance to find none and start beside this one.
  instance_semaphore() = std::move(previous);
}

void hold_instance_semaphore() {
  platform::h_semaphore& semaphore = instance_semaphore();
  if (semaphore) return;
  bool existed = false;
  semaphore = platform::h_semaphore::create(instance_semaphore_name, 0, 1, nullptr, &existed);
  // None was there when this instance looked, so another one created it since and runs: wait
  // for that one as for any previous instance.
  if (semaphore && existed) wait_on(semaphore);
}

void release_instance_semaphore() {
  platform::h_semaphore& semaphore = instance_semaphore();
  if (!semaphore) return;
  // Beyond the maximum (a successor that Escape let in released first) this changes nothing.
  semaphore.release();
  semaphore.close();
}
