// Link queries. The listing, renaming and dependency services come with the link queries; until
// then they change nothing and append nothing.
#include "objman/h_obj_man.h"

const std::string* h_obj_man::object_name(h_object* object) { return &object->name; }

void h_obj_man::list_links(h_object*, t_string_list&, bool) {}

void h_obj_man::rename_links(const t_string_list&, const t_string_list&, h_object*) {}

void h_obj_man::list_unresolved_links(t_string_list&, const std::string*) {}

bool h_obj_man::same_interface(h_object*, h_object*) { return false; }

void h_obj_man::create_with_dependencies(const std::string&, t_string_list&) {}
