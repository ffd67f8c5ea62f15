// The two routes of a service call. The table's route cuts nothing in place: a derived manager
// that replaced object_name_of or find_object sees each call. The plain route takes it too for a
// text whose object name is not a part of it (no ":", or a "," before the first ":"); otherwise it
// reads the text where it stands.
#include "objman/service_routes.h"

#include <typeinfo>

#include "objman/descriptor.h"
#include "objman/group_table.h"

// Plain when the services are this class's own: those that find_object and the duplicate test
// stand on (find_object, object_name_of, name_part, interface_part), so that their result can be
// computed in place, and those of the removal cascade (broadcast, remove_from_group), so that it
// can run from the work list.
h_obj_man::h_routes::h_routes(h_obj_man& manager) noexcept
    : manager_(manager), plain_(typeid(manager) == typeid(h_obj_man)) {}

core::t_result h_obj_man::h_routes::find(const std::string& text, h_object** result) const {
  // The object name is the text up to its first "," when the first ":" stands before it, and the
  // group list what follows: both are parts of the text, so nothing is built.
  const descriptor::t_reader parts(text);
  if (plain_ && parts.object_name_in_place()) return manager_.find_key(parts.object_name(), parts.group_list(), result);
  // The list is taken before the key is made: making it may run a derived manager's code.
  const std::string list = params_part(text);
  // The key goes into a buffer kept between calls, so that a lookup allocates nothing; a lookup
  // made from inside one (through an overridden service) takes a buffer of its own.
  std::string own_key;
  std::string& key = manager_.finding_ ? own_key : manager_.key_buffer_;
  const bool outermost = !manager_.finding_;
  manager_.finding_ = true;
  struct reset_guard {
    bool& finding;
    bool outermost;
    ~reset_guard() {
      if (outermost) finding = false;
    }
  } guard{manager_.finding_, outermost};
  manager_.object_name_of(key, text);
  return manager_.find_key(key, list, result);
}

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

bool h_obj_man::h_routes::held(const std::string& name, const std::string& group_list, t_group*& target) const {
  // The test asks find_object for "name, group list". With the manager's own find_object and a
  // name that is an object name as it stands, that text would be cut back into the name and the
  // list at once: the name is looked up in the list directly.
  if (!plain_ || !descriptor::t_reader(name).is_object_name()) {
    std::string text(name);
    return manager_.find_object(descriptor::append_group(text, group_list), nullptr) == core::res_ok;
  }
  if (descriptor::is_one_field(group_list)) {
    // The list is this one group: the test asks whether the group holds the name.
    target = manager_.table_.group_named(group_list);
    return target != nullptr && manager_.table_.held_in(*target, name) != nullptr;
  }
  return manager_.find_listed(name, group_list, nullptr) == core::res_ok;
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
