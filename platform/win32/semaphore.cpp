// semaphore.cpp: the named semaphore, a kernel semaphore object.
#include "../platform.h"
#include "win32_common.h"

#include <windows.h>

namespace platform {

using namespace win32;

// Wraps one kernel semaphore handle in an object that is open exactly while state is set.
// open_existing and create return a closed object on failure, so callers check is_open; a
// signalled wait takes one from the count and release gives one back.
struct h_semaphore::t_state {
  HANDLE handle;
};

h_semaphore h_semaphore::open_existing(const std::string& name, std::string* error) {
  h_semaphore result;
  std::wstring wide_name;
  if (!to_wide(name, wide_name, error)) return result;
  HANDLE handle = OpenSemaphoreW(SEMAPHORE_ALL_ACCESS, FALSE, wide_name.c_str());
  if (handle) result.state.reset(new t_state{handle});
  else set_error(error, GetLastError());
  return result;
}

h_semaphore h_semaphore::create(const std::string& name, uint32_t initial, uint32_t maximum, std::string* error,
                                bool* existed) {
  h_semaphore result;
  if (existed) *existed = false;
  // The kernel counts in a signed LONG: 0x80000000 would arrive as -2147483648, so it is refused
  // before the cast.
  if (initial > 0x7FFFFFFFu || maximum > 0x7FFFFFFFu) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_PARAMETER));
    return result;
  }
  std::wstring wide_name;
  if (!to_wide(name, wide_name, error)) return result;
  HANDLE handle = CreateSemaphoreW(nullptr, LONG(initial), LONG(maximum), wide_name.c_str());
  // GetLastError is read before the allocation below, which could overwrite it. If the name
  // already existed, the handle refers to that semaphore, and initial and maximum are ignored.
  if (handle) {
    // The kernel decides it together with the creation.
    if (existed) *existed = GetLastError() == ERROR_ALREADY_EXISTS;
    result.state.reset(new t_state{handle});
  } else {
    set_error(error, GetLastError());
  }
  return result;
}

bool h_semaphore::is_open() const noexcept { return state != nullptr; }

t_wait_result h_semaphore::wait(uint32_t timeout_ms, std::string* error) {
  if (!state) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    return t_wait_result::failed;
  }
  switch (WaitForSingleObject(state->handle, timeout_ms)) {
    case WAIT_OBJECT_0: return t_wait_result::signalled;
    case WAIT_TIMEOUT: return t_wait_result::timed_out;
    default: set_error(error, GetLastError()); return t_wait_result::failed;
  }
}

bool h_semaphore::release(std::string* error) {
  if (!state) {
    set_error(error, static_cast<unsigned long>(ERROR_INVALID_HANDLE));
    return false;
  }
  // Fails and leaves the count alone when it would pass the maximum: with a maximum of 1, a second
  // release with no wait in between is refused.
  if (ReleaseSemaphore(state->handle, 1, nullptr)) return true;
  set_error(error, GetLastError());
  return false;
}

void h_semaphore::close() noexcept { state.reset(); }

// state must not be null. Closing the handle gives back no count that wait took.
void give_up(h_semaphore::t_state* state) noexcept {
  CloseHandle(state->handle);
  delete state;
}

}  // namespace platform
