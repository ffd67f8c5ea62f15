// The process handle that shell_execute hands a module (objman/process_handle.h), made from the
// platform's process.
#pragma once

#include "platform/platform.h"

// Takes the process over; null stays null. On Windows the handle is the process itself.
void* module_process(platform::t_process process) noexcept;
