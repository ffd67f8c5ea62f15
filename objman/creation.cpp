// Object creation: message 1 finds the object a descriptor names or makes it through the first
// factory, in module-name order, that can, and files it in its groups.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "objman/delivery.h"
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"

#include "object/h_msg.h"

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
    // The lookup of the name that creation makes serves the sender's group too.
    t_group_table::t_hint hint;
    record.object = manager.create_object(record, hint);
    if (record.object == nullptr) return core::res_not_found;
    if (record.join_sender_group && record.sender != nullptr && record.sender != self) {
      if (manager.own_services()) {
        manager.file_checked(record.object, &record.sender->name, hint);
      } else {
        manager.add_to_group(record.object, &record.sender->name);
      }
    }
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

h_object* h_obj_man::create_object(const h_msg_create& request) {
  t_group_table::t_hint hint;
  return create_object(request, hint);
}

h_object* h_obj_man::create_object(const h_msg_create& request, t_group_table::t_hint& hint) {
  const descriptor::t_reader parts(request.descriptor);
  if (own_services() && parts.object_name_in_place()) {
    // The object name is a part of the text: it is looked up in "all" where it stands, as
    // find_object would look it up, without being cut out first. What the lookup found serves
    // every filing of the new object while the records stay as they were.
    h_object* const found = table_.all_in(parts.object_name(), hint);
    if (found != nullptr) return found;
  } else {
    h_object* found = nullptr;
    if (existing_through_table(request.descriptor, found)) return found;
  }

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
    file_created(made, request.descriptor, hint);
  } catch (...) {
    // Filing failed before "all" took the object: nothing else would ever destroy it, so it
    // leaves the groups it joined, those made for it go, and so does the object. Once in "all"
    // it stays, as any object there.
    if (table_.all_in(made->name, hint) == made) throw;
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

void h_obj_man::file_created(h_object* made, const std::string& descriptor, t_group_table::t_hint& hint) {
  // The group list with ", all" appended, walked where it stands. A derived manager's
  // add_to_group is module code that may change anything: it is given the fields of a copy.
  std::string copy;
  std::string_view list = descriptor::t_reader(descriptor).group_list();
  if (!own_services()) list = copy.assign(list);
  std::string group;
  std::string_view field;
  for (descriptor::t_group_fields fields(list, "all"); fields.next(field);) {
    group.assign(field);
    if (own_services()) {
      file_checked(made, &group, hint);
    } else {
      add_to_group(made, &group);
    }
  }
}

// ---- creation not served ----------------------------------------------------------------------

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
