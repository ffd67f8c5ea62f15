// Launching another program or document for a module, through the platform's launch.
#include <cstdint>
#include <string>

#include "objman/h_obj_man.h"
#include "platform/platform.h"

void* h_obj_man::shell_execute(const std::string& file, uint32_t flags, const std::string* parameters,
                               void* owner_window, const std::string* folder, const std::string* verb,
                               int32_t show) {
  // Flag bits other than these two mean nothing to the launch.
  const uint32_t known = flags & (platform::launch_keep_process | platform::launch_no_console);
  // The caller gets a handle that it can wait on and close without the core's own headers.
  return platform::module_process(platform::launch(file, known, parameters, owner_window, folder, verb, show));
}
