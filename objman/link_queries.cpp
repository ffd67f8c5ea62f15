// Link queries: reading, renaming and checking the link names of objects. None of them fills a
// link's target; only msg_link does.
#include "objman/h_obj_man.h"

namespace {

const std::string all_name = "all";
const std::string separator = ", ";
const std::string critical_mark = ", CRITICAL";

}  // namespace

const std::string* h_obj_man::object_name(h_object* object) { return &object->name; }

void h_obj_man::list_links(h_object* object, t_string_list& names, bool critical_only) {
  for (const t_link& link : object->links)
    if (!critical_only || (link.flags & link_critical) != 0) names.push_back(link.name);
}

void h_obj_man::rename_links(const t_string_list& names, const t_string_list& interfaces, h_object* object) {
  // Both counts are checked before anything changes, so a refusal for missing entries leaves
  // every link as it was.
  if (names.size() != object->links.size() || interfaces.size() < object->links.size()) throw core::res_failed;
  std::string interface_name;
  // By index: interface_part goes through the table and may be a derived class's.
  for (size_t i = 0; i < names.size() && i < object->links.size(); ++i) {
    interface_part(interface_name, object->links[i].name);
    if (interface_name != interfaces[i]) throw core::res_failed;
    t_link& link = object->links[i];
    link.name.assign(interfaces[i]).append(1, ':').append(names[i]);
  }
}

void h_obj_man::list_unresolved_links(t_string_list& names, const std::string* group) {
  const t_group* target = group_named(group != nullptr ? *group : all_name);
  if (target == nullptr) return;
  // find_object goes through the table; the manager's own runs no outside code, so the walk
  // needs no guard against members leaving while it runs.
  for (const t_name_record* const record : target->members) {
    const h_object* const member = target->object_of(record);
    for (const t_link& link : member->links) {
      if (find_object(link.name, nullptr) == core::res_ok) continue;
      const bool critical = (link.flags & link_critical) != 0;
      std::string entry;
      entry.reserve(member->name.size() + separator.size() + link.name.size() + (critical ? critical_mark.size() : 0));
      entry.append(member->name).append(separator).append(link.name);
      if (critical) entry.append(critical_mark);
      names.push_back(std::move(entry));
    }
  }
}

bool h_obj_man::same_interface(h_object* a, h_object* b) {
  if (a == nullptr || b == nullptr) return false;
  std::string first;
  std::string second;
  interface_part(first, *object_name(a));
  interface_part(second, *object_name(b));
  return first == second;
}
