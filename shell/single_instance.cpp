#include "shell/single_instance.h"

#include <chrono>
#include <thread>

#include "platform/platform.h"

namespace {

// Process-wide: the fatal path ends the process without releasing it, and the process exit
// closes it.
platform::h_semaphore& instance_semaphore() {
  static platform::h_semaphore semaphore;
  return semaphore;
}

}  // namespace

void wait_for_previous_instance() {
  platform::h_semaphore previous = platform::h_semaphore::open_existing(instance_semaphore_name);
  if (!previous) return;
  for (;;) {
    const platform::t_wait_result result = previous.wait(instance_wait_slice_ms);
    if (result == platform::t_wait_result::signalled) return;
    // A wait that fails at once must not turn the Escape poll into a busy loop.
    if (result == platform::t_wait_result::failed)
      std::this_thread::sleep_for(std::chrono::milliseconds(instance_wait_slice_ms));
    if (platform::escape_down()) return;
  }
}

void hold_instance_semaphore() {
  instance_semaphore() = platform::h_semaphore::create(instance_semaphore_name, 0, 1);
}

void release_instance_semaphore() {
  platform::h_semaphore& semaphore = instance_semaphore();
  if (!semaphore) return;
  // Beyond the maximum (a successor that Escape let in released first) this changes nothing.
  semaphore.release();
  semaphore.close();
}
