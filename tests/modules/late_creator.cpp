// A fixture module that makes nothing, but keeps the manager that its factory's create was given.
// Its static destructor, run while its library is unloaded, asks that manager for what would load
// a module or make an object and logs each answer:
//   "late create <r>"  message 1 for "i_alpha:late"
//   "late load <r>"    message 0 for the module "late" at spare\late.dll
//   "late deps <n>"    create_with_dependencies of "i_alpha:late_deps": how many failed
//   "late cache <r>"   load_cache of "late.prca"
#include <string>

#include "fixture_log.h"
#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

i_objman* kept = nullptr;

class keeper_factory final : public i_factory {
public:
  h_object* create(const std::string&, h_msg_construct* request) override {
    kept = request->owner;
    return nullptr;
  }
  int32_t has_interface(const std::string&) override { return 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

struct late_requests {
  ~late_requests() {
    if (kept == nullptr) return;
    h_msg_create create("i_alpha:late", nullptr, nullptr, true, 0);
    fixture_log("late create " + std::to_string(kept->dispatch(msg_create, &create)));
    h_msg_module load("late", "spare\\late.dll", kept);
    fixture_log("late load " + std::to_string(kept->dispatch(msg_load_module, &load)));
    t_string_list failed;
    kept->create_with_dependencies("i_alpha:late_deps", failed);
    fixture_log("late deps " + std::to_string(failed.size()));
    fixture_log("late cache " + std::to_string(kept->load_cache("late.prca", nullptr, 0, nullptr)));
  }
} requests;

keeper_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
