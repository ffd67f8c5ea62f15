#include "shell/run.h"

#include "object/except.h"
#include "object/messages.h"
#include "objman/h_obj_man.h"
#include "objman/remade_exceptions.h"
#include "platform/platform.h"
#include "shell/command_line.h"
#include "shell/crash_report.h"
#include "shell/fatal_report.h"
#include "shell/single_instance.h"

int run_engine(const std::string& command_line) {
  platform::protect_standard_streams();
  try {
    // In the protected region too: memory can run out in the crash report's set-up and the
    // handshake, and that ends as every other failure does.
    arm_crash_report();
    wait_for_previous_instance();
    hold_instance_semaphore();
    const t_settings settings = read_settings(command_line);
    h_obj_man manager(settings.descriptor, settings.module_folder);
    try {
      manager.dispatch(msg_run, nullptr);
    } catch (...) {
      // The manager and its modules go before the report: what the run threw may need its module.
      rethrow_made_here();
    }
    // Every object, then every module; an error on the way is thrown once all are gone.
    manager.shutdown();
  } catch (const errors::h_except& error) {
    // By now the manager is gone: every object destroyed, every module unloaded.
    report_fatal_error(error);
  } catch (...) {
    report_critical_failure();
  }
  release_instance_semaphore();
  return 0;
}
