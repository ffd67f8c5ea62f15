// One engine at a time: a new instance waits on the named semaphore until the one before it has
// ended normally, or until the user holds Escape.
#pragma once

#include <cstdint>

inline constexpr const char* instance_semaphore_name = "VEK1_CORE_SYNC";
inline constexpr uint32_t instance_wait_slice_ms = 500;
inline constexpr const char* instance_waiting_text =
    "vek1: waiting for the engine that is already running to end (press Escape to start anyway)\n";

// Returns at once when no instance holds the semaphore; otherwise when the one before signals its
// normal end, or when Escape is down at the end of a wait slice, and then holds the semaphore it
// waited on for the rest of the process.
void wait_for_previous_instance();

// Unless the wait left one held: creates the semaphore (count 0, maximum 1) and holds it for the
// rest of the process. One that another instance created since the wait looked (both started
// at the same moment) is waited on first, as a previous instance's. A failure leaves the
// instance without one; the run goes on.
void hold_instance_semaphore();

// The normal end of the run: lets exactly one waiting successor start, and lets go of the
// semaphore. The fatal path never comes here, so a successor already waiting goes on waiting.
void release_instance_semaphore();
