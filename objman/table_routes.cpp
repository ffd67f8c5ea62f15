// The manager's steps that go through its service table as written, cutting nothing in place: a
// derived manager that replaced object_name_of or find_object sees each call. The manager with
// its own services takes them only for a text whose object name is not a part of it (no ":", or
// a "," before the first ":"); otherwise it reads the text where it stands.
#include "objman/h_obj_man.h"

core::t_result h_obj_man::find_through_table(const std::string& text, h_object** result) {
  // The list is taken before the key is made: making it may run a derived manager's code.
  const std::string list = params_part(text);
  // The key goes into a buffer kept between calls, so that a lookup allocates nothing; a lookup
  // made from inside one (through an overridden service) takes a buffer of its own.
  std::string own_key;
  std::string& key = finding_ ? own_key : key_buffer_;
  const bool outermost = !finding_;
  finding_ = true;
  struct reset_guard {
    bool& finding;
    bool outermost;
    ~reset_guard() {
      if (outermost) finding = false;
    }
  } guard{finding_, outermost};
  object_name_of(key, text);
  return find_key(key, list, result);
}

bool h_obj_man::existing_through_table(const std::string& descriptor, h_object*& found) {
  std::string object_name;
  found = nullptr;
  return find_object(object_name_of(object_name, descriptor), &found) == core::res_ok;
}

bool h_obj_man::held_through_table(const std::string& name, const std::string& group) {
  return find_object(name + ", " + group, nullptr) == core::res_ok;
}
