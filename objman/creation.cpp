// Object creation: message 1 finds the object a descriptor names or makes it through the first
// factory, in module-name order, that can, and files it in its groups.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "objman/fields.h"
#include "objman/h_obj_man.h"

#include "object/h_msg.h"

core::t_result h_obj_man::on_create(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  if (arg == nullptr) return core::res_failed;
  auto& record = *static_cast<h_msg_create*>(arg);
  // An object made now would outlive its library, or come from one that is going.
  if (manager.stage_ == t_stage::unloading) return core::res_failed;
  try {
    record.object = manager.create_object(record);
    if (record.object == nullptr) return core::res_not_found;
    if (record.join_sender_group && record.sender != nullptr && record.sender != self)
      manager.add_to_group(record.object, &record.sender->name);
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

h_object* h_obj_man::create_object(const h_msg_create& request) {
  const bool own = own_services();
  const std::string_view text(request.descriptor);
  const size_t colon = text.find(':');
  const size_t comma = text.find(',');
  if (own && colon < comma) {
    // The object name is the text up to its first ",": it is looked up in "all" where it stands,
    // as find_object would look it up, without being cut out first.
    h_object* const found = all_in(text.substr(0, comma));
    if (found != nullptr) return found;
  } else {
    std::string object_name;
    h_object* found = nullptr;
    if (find_object(object_name_of(object_name, request.descriptor), &found) == core::res_ok) return found;
  }

  std::string interface_name;
  std::string name;
  interface_part(interface_name, request.descriptor);
  name_part(name, request.descriptor);
  h_msg_construct construct(name, this, request.sender, request.stream, request.block_size);
  h_object* made = nullptr;
  for (auto& [module_name, module] : modules) {
    made = module.factory->create(interface_name, &construct);
    if (made != nullptr) break;
  }
  if (made == nullptr) return nullptr;
  if ((made->flags & object_refused) != 0) {
    made->dispatch(msg_destroy, nullptr);
    return nullptr;
  }

  const uint64_t filing_from = table_.changes();
  try {
    file_created(made, request.descriptor, own, text, comma);
  } catch (...) {
    // Filing failed before "all" took the object: nothing else would ever destroy it, so it
    // leaves the groups it joined, those made for it go, and so does the object. Once in "all"
    // it stays, as any object there.
    if (all_in(made->name) == made) throw;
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

void h_obj_man::file_created(h_object* made, const std::string& descriptor, bool own, std::string_view text,
                             size_t comma) {
  std::string group;
  if (own) {
    // The group list read field by field where it stands, as next_field reads it with "all"
    // appended: every field of the list, empty ones included, and then "all".
    if (comma != std::string_view::npos && comma + 1 < text.size()) {
      std::string_view field;
      for (std::string_view rest = text.substr(comma + 1);;) {
        const bool more = take_field(rest, field);
        group.assign(field);
        add_to_group(made, &group);
        if (!more) break;
      }
    }
    group.assign("all");
    add_to_group(made, &group);
    return;
  }
  std::string list = params_part(descriptor);
  if (!list.empty()) list += ", ";
  list += "all";
  while (next_field(list, field_separator, field_blanks, group)) add_to_group(made, &group);
}
