// module_process.cpp: a kept process as a module holds it on POSIX, where no system handle can be
// both waited on and closed by code that does not link to the engine: a t_process_handle record
// (object/process_handle.h, the form modules are built against) with the two functions that the
// module calls through it.
#include "../platform.h"

#include <new>

#include "object/process_handle.h"

namespace platform {

namespace {

struct t_module_process final : t_process_handle {
  t_process process = nullptr;
};

t_process_wait wait_for(t_process_handle* self, uint32_t timeout_ms, int32_t* exit_status) noexcept {
  uint32_t code = 0;
  switch (wait_process(static_cast<t_module_process*>(self)->process, timeout_ms, &code)) {
    case t_wait_result::signalled:
      if (exit_status != nullptr) *exit_status = static_cast<int32_t>(code);
      return process_ended;
    case t_wait_result::timed_out: return process_still_running;
    case t_wait_result::failed: break;
  }
  return process_wait_failed;
}

void close_handle(t_process_handle* self) noexcept {
  t_module_process* process = static_cast<t_module_process*>(self);
  close_process(process->process);
  delete process;
}

}  // namespace

void* module_process(t_process process) noexcept {
  if (process == nullptr) return nullptr;
  t_module_process* handle = new (std::nothrow) t_module_process;
  if (handle == nullptr) {
    // The program runs on, but nobody can be given its handle.
    close_process(process);
    return nullptr;
  }
  handle->pid = process_id(process);
  handle->wait = wait_for;
  handle->close = close_handle;
  handle->process = process;
  return static_cast<t_process_handle*>(handle);
}

}  // namespace platform
