// The core's side of objman/process_handle.h: the record behind a module's process handle and
// the two functions that the module calls through it. The header decides by the same test.
#include "objman/module_process.h"

#include <new>

#include "objman/process_handle.h"

#if defined(_WIN32)

void* module_process(platform::t_process process) noexcept { return process; }

#else

namespace {

struct t_core_process final : t_process_handle {
  platform::t_process process = nullptr;
};

t_process_wait wait_for(t_process_handle* self, uint32_t timeout_ms, int32_t* exit_status) noexcept {
  uint32_t code = 0;
  switch (platform::wait_process(static_cast<t_core_process*>(self)->process, timeout_ms, &code)) {
    case platform::t_wait_result::signalled:
      if (exit_status != nullptr) *exit_status = static_cast<int32_t>(code);
      return process_ended;
    case platform::t_wait_result::timed_out: return process_still_running;
    case platform::t_wait_result::failed: break;
  }
  return process_wait_failed;
}

void close_handle(t_process_handle* self) noexcept {
  t_core_process* process = static_cast<t_core_process*>(self);
  platform::close_process(process->process);
  delete process;
}

}  // namespace

void* module_process(platform::t_process process) noexcept {
  if (process == nullptr) return nullptr;
  t_core_process* handle = new (std::nothrow) t_core_process;
  if (handle == nullptr) {
    // The program runs on, but nobody can be given its handle.
    platform::close_process(process);
    return nullptr;
  }
  handle->pid = platform::process_id(process);
  handle->wait = wait_for;
  handle->close = close_handle;
  handle->process = process;
  return static_cast<t_process_handle*>(handle);
}

#endif
