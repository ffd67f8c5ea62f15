// Descriptors and object creation: cutting a descriptor into its parts, and making the object it
// names through the first factory, in module-name order, that can.
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"
#include "shell/fields.h"

#include "object/h_msg.h"

// The first ":" of the whole text ends the part, even when a "," comes before it: "a,b:c" gives
// "a,b". Without ":" the part is empty.
void descriptor::interface_of(const std::string& text, std::string& out) {
  const std::string::size_type colon = text.find(':');
  if (colon == std::string::npos) {
    out.clear();
  } else {
    out.assign(text, 0, colon);
  }
}

// The search for the closing "," starts after the ":", so a "," inside the interface part does not
// end the name: "a,b:c,d" gives "c".
void descriptor::name_of(const std::string& text, std::string& out) {
  const std::string::size_type colon = text.find(':');
  if (colon == std::string::npos) {
    out.clear();
    return;
  }
  const std::string::size_type comma = text.find(',', colon + 1);
  // For "door:front,x" the colon is at 4 and the comma at 10, so 10 - 4 - 1 = 5 characters are
  // taken.
  out.assign(text, colon + 1, comma == std::string::npos ? std::string::npos : comma - colon - 1);
}

// Cuts at the first "," wherever it stands and keeps the blanks; next_field trims the fields
// later.
void descriptor::groups_of(const std::string& text, std::string& out) {
  const std::string::size_type comma = text.find(',');
  if (comma == std::string::npos) {
    out.clear();
  } else {
    out.assign(text, comma + 1);
  }
}

namespace {

// The service's result may be the descriptor itself: cut from a copy then.
std::string& cut_into(void (*cut)(const std::string&, std::string&), std::string& result, const std::string& text) {
  if (&result == &text) {
    const std::string copy = text;
    cut(copy, result);
  } else {
    cut(text, result);
  }
  return result;
}

}  // namespace

std::string& h_obj_man::interface_part(std::string& result, const std::string& text) {
  return cut_into(descriptor::interface_of, result, text);
}

std::string& h_obj_man::name_part(std::string& result, const std::string& text) {
  return cut_into(descriptor::name_of, result, text);
}

std::string& h_obj_man::object_name_of(std::string& result, const std::string& descriptor_text) {
  // The result may be the descriptor itself.
  const std::string copy = &result == &descriptor_text ? descriptor_text : std::string();
  // name_part writes result before interface_part reads text, so a shared string would have lost
  // its interface by then.
  const std::string& text = &result == &descriptor_text ? copy : descriptor_text;
  std::string interface_name;
  name_part(result, text);
  interface_part(interface_name, text);
  result.insert(0, 1, ':');
  result.insert(0, interface_name);
  return result;
}

std::string h_obj_man::params_part(const std::string& text) {
  std::string groups;
  descriptor::groups_of(text, groups);
  return groups;
}

// An object already found under the descriptor's object name is returned as it is; the group list
// then has no effect here.
h_object* h_obj_man::create_object(const h_msg_create& request) {
  std::string object_name;
  h_object* found = nullptr;
  if (find_object(object_name_of(object_name, request.descriptor), &found) == core::res_ok) return found;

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
  // This bit is tested before the filing below: an object that has it set is sent msg_destroy and
  // the caller gets null.
  if ((made->flags & 4) != 0) {
    made->dispatch(msg_destroy, nullptr);
    return nullptr;
  }

  // "x" becomes "x, all" and an empty list becomes "all" alone. With the separator put before
  // "all" in that case too, the walk would start with an empty field and pass an empty group name
  // to add_to_group.
  std::string list = params_part(request.descriptor);
  if (!list.empty()) list += ", ";
  list += "all";
  std::string group;
  while (next_field(list, field_separator, field_blanks, group)) add_to_group(made, &group);
  return made;
}
