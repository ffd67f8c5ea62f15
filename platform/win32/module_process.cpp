// module_process.cpp: a kept process as a module holds it on Windows: the process HANDLE itself,
// which the system's own calls and object/process_handle.h wait on and close.
#include "../platform.h"

namespace platform {

void* module_process(t_process process) noexcept { return process; }

}  // namespace platform
