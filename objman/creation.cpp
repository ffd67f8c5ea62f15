// Object creation: message 1 finds the object a descriptor names or makes it through the first
// factory, in module-name order, that can, and files it in its groups.
#include <cstdint>
#include <string>
#include <string_view>

#include "object/flags.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/delivery_marks.h"
#include "objman/descriptor.h"
#include "objman/group_table.h"
#include "objman/h_module.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "objman/service_routes.h"
#include "objman/trace.h"

core::t_result h_obj_man::on_create(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  if (arg == nullptr) return core::res_failed;
  auto& record = *static_cast<h_msg_create*>(arg);
  // An object made now would outlive its library, or come from one that is going.
  if (manager.modules_->stage() == h_module_table::t_stage::unloading) {
    manager.note_unserved(record, t_unserved_why::unloading, nullptr);
    return core::res_failed;
  }
  try {
    const h_routes routes(manager);
    record.object = manager.create_object(record, routes);
    if (record.object == nullptr) return core::res_not_found;
    if (record.join_sender_group && record.sender != nullptr && record.sender != self)
      routes.file(record.object, record.sender->name);
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

h_object* h_obj_man::create_object(const h_msg_create& request, const h_routes& routes) {
  // What the lookup of the name finds serves every filing of the new object while the records
  // stay as they were.
  h_object* found = nullptr;
  if (routes.existing(request.descriptor, found)) return found;

  std::string interface_name;
  std::string name;
  interface_part(interface_name, request.descriptor);
  name_part(name, request.descriptor);
  h_msg_construct construct(name, this, request.sender, request.stream, request.block_size);
  h_object* made = nullptr;
  const t_delivery_mark mark(t_delivery_kind::creation, nullptr, msg_create, &request.descriptor);
  auto maker = modules_->begin();
  i_factory* asked = nullptr;
  try {
    for (; maker != modules_->end(); ++maker) {
      asked = maker->second.factory;
      made = asked->create(interface_name, &construct);
      if (made != nullptr) break;
    }
  } catch (core::t_result thrown) {
    note_unserved(request, t_unserved_why::threw, &maker->first, thrown);
    throw;
  }
  if (made == nullptr) {
    note_unserved(request, t_unserved_why::no_factory, nullptr);
    return nullptr;
  }
  if (maker->second.factory != asked) {
    // The factory had its module reloaded while it made the object: the object's code is the
    // replaced library's, which goes once this step is over.
    made->dispatch(msg_destroy, nullptr);
    note_unserved(request, t_unserved_why::replaced, &maker->first);
    return nullptr;
  }
  if ((made->flags & object_refused) != 0) {
    // Gone before the note, whose copy of the module's name needs memory.
    made->dispatch(msg_destroy, nullptr);
    note_unserved(request, t_unserved_why::refused, &maker->first);
    return nullptr;
  }

  const uint64_t filing_from = table_.changes();
  try {
    file_created(made, request.descriptor, routes);
  } catch (...) {
    // Filing failed before "all" took the object: nothing else would ever destroy it, so it
    // leaves the groups it joined, those made for it go, and so does the object. Once in "all"
    // it stays, as any object there.
    if (table_.all_in(made->name) == made) throw;
    table_.withdraw(made);
    table_.drop_empty_made_since(filing_from);
    try {
      made->dispatch(msg_destroy, nullptr);
    } catch (...) {
      // What passes on is the failure that ended the creation.
    }
    throw;
  }
  return made;
}

void h_obj_man::file_created(h_object* made, const std::string& descriptor, const h_routes& routes) {
  // The group list with ", all" appended, walked where it stands.
  std::string copy;
  std::string group;
  std::string_view field;
  for (descriptor::t_group_fields fields(routes.group_list(descriptor, copy), h_group_table::all_text); fields.next(field);) {
    group.assign(field);
    routes.file(made, group);
  }
}

// ---- creation not served ----------------------------------------------------------------------

void h_obj_man::note_unserved(const h_msg_create& request, t_unserved_why why, const std::string* module,
                              core::t_result thrown) {
  unserved_.request = &request;
  unserved_.why = why;
  unserved_.thrown = thrown;
  if (module != nullptr) unserved_.module = *module;
  if ((trace_ & trace::create) != 0) trace_unserved(request);
}

void h_obj_man::trace_unserved(const h_msg_create& request) const {
  trace::line("create", request.descriptor, unserved_text(request.descriptor));
}

std::string h_obj_man::unserved_text(const std::string& descriptor) const {
  switch (unserved_.why) {
    case t_unserved_why::no_factory:
      if (modules_->empty()) return "no module is loaded";
      if (const std::string_view wanted = descriptor::t_reader(descriptor).interface_part(); !wanted.empty())
        return "no factory makes " + std::string(wanted);
      return "no factory makes an empty interface";
    case t_unserved_why::refused: return "the factory of module " + unserved_.module + " refused it (flags 4)";
    case t_unserved_why::threw:
      return "the factory of module " + unserved_.module + " threw " + core::result_name(unserved_.thrown);
    case t_unserved_why::unloading: return "the modules are being unloaded";
    case t_unserved_why::replaced: return "module " + unserved_.module + " was reloaded while its factory made it";
  }
  return "not served";
}
