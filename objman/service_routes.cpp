// The two routes of a service call. The table's route cuts nothing in place: a derived manager
// that replaced object_name_of or find_object sees each call. The plain route takes it too for a
// text whose object name is not a part of it (no ":", or a "," before the first ":"); otherwise it
// reads the text where it stands.
#include "objman/service_routes.h"

#include "objman/descriptor.h"
#include "objman/group_table.h"

bool h_obj_man::h_routes::existing(const std::string& descriptor, h_object*& found) const {
  const descriptor::t_reader parts(descriptor);
  if (plain_ && parts.object_name_in_place()) {
    // The object name is a part of the text: it is looked up in "all" where it stands, as
    // find_object would look it up, without being cut out first.
    found = manager_.table_.all_in(parts.object_name());
    return found != nullptr;
  }
  std::string object_name;
  found = nullptr;
  return manager_.find_object(manager_.object_name_of(object_name, descriptor), &found) == core::res_ok;
}

bool h_obj_man::h_routes::held(const std::string& name, const std::string& group_list,
                               std::optional<t_group*>& target) const {
  // The test asks find_object for "name, group list". With the manager's own find_object and a
  // name that is an object name as it stands, that text would be cut back into the name and the
  // list at once: the name is looked up in the list directly.
  if (!plain_ || !descriptor::t_reader(name).is_object_name()) {
    std::string text(name);
    return manager_.find_object(descriptor::append_group(text, group_list), nullptr) == core::res_ok;
  }
  if (descriptor::is_one_field(group_list)) {
    // The list is this one group: the test asks whether the group holds the name.
    t_group* const group = manager_.table_.group_named(group_list);
    target = group;
    return group != nullptr && manager_.table_.held_in(*group, name) != nullptr;
  }
  return manager_.find_key(name, group_list, nullptr) == core::res_ok;
}

core::t_result h_obj_man::h_routes::file(h_object* object, const std::string& group) const {
  return plain_ ? manager_.file_checked(object, &group, *this) : manager_.add_to_group(object, &group);
}

core::t_result h_obj_man::h_routes::remove(h_object* object) const {
  return plain_ ? manager_.unfile_checked(object, nullptr, *this) : manager_.remove_from_group(object, nullptr);
}

core::t_result h_obj_man::h_routes::remove_from_all(h_object* held, std::string_view key) const {
  return plain_ ? manager_.remove_from_all(held, key) : manager_.remove_through_table(held, key);
}

std::string_view h_obj_man::h_routes::group_list(const std::string& descriptor, std::string& copy) const {
  // A derived manager's add_to_group is module code that may change anything: it is given the
  // fields of a copy.
  const std::string_view list = descriptor::t_reader(descriptor).group_list();
  return plain_ ? list : std::string_view(copy.assign(list));
}
