// The manager's messages and services on its modules, routed to the module table: message 0, the
// listing, the test host's reload from another file, and the walks over the factories.
#include <cstdint>
#include <string>
#include <utility>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"

core::t_result h_obj_man::on_load_module(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  return static_cast<h_obj_man*>(self)->modules_->load(*static_cast<const h_msg_module*>(arg));
}

core::t_result h_obj_man::on_list_modules(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  static_cast<const h_obj_man*>(self)->modules_->list(*static_cast<h_msg_modules*>(arg));
  return core::res_ok;
}

int32_t h_obj_man::scan_modules(const std::string& folder, const std::string& pattern, h_object* target,
                                bool recursive) {
  h_obj_man* const manager = dynamic_cast<h_obj_man*>(target);
  return h_module_table::scan(folder, pattern, target, recursive, manager != nullptr ? manager->modules_.get() : nullptr);
}

void h_obj_man::link_factory(const std::string& module_name, i_factory* factory) {
  modules_->link(module_name, factory);
}

core::t_result h_obj_man::reload_from(const std::string& file, h_msg_reload& request) {
  std::string own = file;
  if (!modules_->exchange_file(request.module, own)) return dispatch(msg_reload_module, &request);
  const core::t_result result = dispatch(msg_reload_module, &request);
  if (result != core::res_ok) modules_->exchange_file(request.module, own);
  return result;
}

void h_obj_man::list_offered_names(t_string_list& names) {
  for (const auto& [module_name, module] : *modules_) {
    const uint32_t offered = module.factory->offered_name(0, nullptr);
    for (uint32_t i = 0; i < offered; ++i) {
      std::string name;
      if (module.factory->offered_name(i, &name) != 0) names.push_back(std::move(name));
    }
  }
}

void h_obj_man::notify_factory_of_removal(const h_object& object) {
  const std::string interface_name(descriptor::t_reader(object.name).interface_part());
  const auto first = modules_->first_answering(interface_name);
  if (first == modules_->end()) return;
  // Twice in succession, not once: that pair is the module contract's notice of a removal, and
  // factories built against it expect both calls.
  first->second.factory->object_removed(interface_name);
  first->second.factory->object_removed(interface_name);
}
