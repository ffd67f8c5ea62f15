// The launcher module: its main object, "i_launcher:check", on the run message starts the program
// named by VEK_LAUNCH_HELPER with the parameters in VEK_LAUNCH_PARAMETERS and flags value 1, waits
// for it through the process handle, closes the handle and prints what it saw.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/process_handle.h"

namespace {

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

class h_check final : public h_object {
public:
  h_check(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, 0) {
    static const t_handler_row table[] = {{msg_run, on_run, false}};
    register_handlers(table);
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    const std::string program = variable("VEK_LAUNCH_HELPER");
    const std::string parameters = variable("VEK_LAUNCH_PARAMETERS");
    void* process = self->owner->shell_execute(program, 1, &parameters, nullptr, nullptr, nullptr, 1);
    if (process == nullptr) {
      std::printf("launcher: no process handle\n");
      return core::res_failed;
    }
    const int32_t pid = static_cast<t_process_handle*>(process)->pid;
    int32_t status = -1;
    const t_process_wait waited = vek_wait_process(process, process_wait_forever, &status);
    int32_t again = -1;
    vek_wait_process(process, 0, &again);
    vek_close_process(process);
    // A zombie still answers a signal test; a reaped process is gone.
    const bool gone = kill(pid, 0) != 0 && errno == ESRCH;
    std::printf("launcher: wait %d, status %d, again %d, %s\n", int(waited), int(status), int(again),
                gone ? "reaped" : "still there");
    return core::res_ok;
  }
};

class h_launcher_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_launcher") return nullptr;
    return new h_check(request->owner, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_launcher"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_launcher";
    return 1;
  }
};

h_launcher_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
