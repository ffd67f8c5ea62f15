// The process handle that shell_execute gives back when its flags have value 1 set: how a module
// waits for that process and closes the handle, with this header alone (no link to the core).
//
//   void* process = owner->shell_execute(program, 1, &parameters, nullptr, nullptr, nullptr, 1);
//   int32_t status = 0;
//   if (process && vek_wait_process(process, process_wait_forever, &status) == process_ended) ...
//   vek_close_process(process);
//
// The handle belongs to the caller, which closes it exactly once with vek_close_process; after
// that it is gone. Closing does not stop the process: one still running goes on, and once it has
// ended the core reaps it at its next launch or close of a handle, so that it does not linger as a
// zombie. Both functions may be called from any thread, one call at a time per handle.
//
// On Windows the handle is the process HANDLE itself, so WaitForSingleObject, GetExitCodeProcess
// and CloseHandle work on it as well; the functions below call them. Elsewhere it points to a
// t_process_handle that the core made: only the core frees it, through the close pointer inside.
#pragma once

#include <cstdint>

// What vek_wait_process found.
enum t_process_wait : int32_t {
  process_ended = 0,          // the process has ended; its exit status was stored
  process_still_running = 1,  // the time ran out first
  process_wait_failed = -1,   // a null handle, or the system refused the wait
};

// A time-out that never runs out.
inline constexpr uint32_t process_wait_forever = 0xFFFFFFFFu;

#if defined(_WIN32)

// The three kernel32 calls, declared exactly as <windows.h> declares them, so that this header
// neither needs nor conflicts with it.
extern "C" {
__declspec(dllimport) unsigned long __stdcall WaitForSingleObject(void* handle, unsigned long milliseconds);
__declspec(dllimport) int __stdcall GetExitCodeProcess(void* process, unsigned long* exit_code);
__declspec(dllimport) int __stdcall CloseHandle(void* object);
}

// Waits at most timeout_ms (0: only a look) for the process to end. On process_ended the exit
// status goes to exit_status when it is not null: the process's exit code (an NTSTATUS such as
// 0xC0000005 when it crashed). Waiting again after the end gives the same status.
inline t_process_wait vek_wait_process(void* handle, uint32_t timeout_ms, int32_t* exit_status) {
  if (handle == nullptr) return process_wait_failed;
  switch (WaitForSingleObject(handle, timeout_ms)) {
    case 0: {  // WAIT_OBJECT_0
      unsigned long code = 0;
      if (GetExitCodeProcess(handle, &code) == 0) return process_wait_failed;
      if (exit_status != nullptr) *exit_status = static_cast<int32_t>(code);
      return process_ended;
    }
    case 0x102: return process_still_running;  // WAIT_TIMEOUT
    default: return process_wait_failed;
  }
}

// Gives the handle up; null does nothing.
inline void vek_close_process(void* handle) {
  if (handle != nullptr) CloseHandle(handle);
}

#else

// What the handle points to. The core fills it in and keeps more of its own behind it, so a module
// never makes, copies or frees one.
struct t_process_handle {
  int32_t pid;  // the process id, for the system's own calls (kill); never wait for it directly,
                // since a child reaped by someone else makes the core's wait fail
  t_process_wait (*wait)(t_process_handle* self, uint32_t timeout_ms, int32_t* exit_status) noexcept;
  void (*close)(t_process_handle* self) noexcept;  // frees the handle
};

// Waits at most timeout_ms (0: only a look) for the process to end. On process_ended the exit
// status goes to exit_status when it is not null: the exit code, or 128 plus the number of the
// signal that ended the process. Waiting again after the end gives the same status.
inline t_process_wait vek_wait_process(void* handle, uint32_t timeout_ms, int32_t* exit_status) {
  if (handle == nullptr) return process_wait_failed;
  t_process_handle* process = static_cast<t_process_handle*>(handle);
  return process->wait(process, timeout_ms, exit_status);
}

// Gives the handle up; null does nothing.
inline void vek_close_process(void* handle) {
  if (handle == nullptr) return;
  t_process_handle* process = static_cast<t_process_handle*>(handle);
  process->close(process);
}

#endif
