// Link queries: reading, renaming and checking the link names of objects. None of them fills a
// link's target; only msg_link does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "object/flags.h"
#include "object/h_object.h"
#include "object/link.h"
#include "object/result.h"
#include "objman/descriptor.h"
#include "objman/group_table.h"
#include "objman/h_obj_man.h"
#include "objman/service_routes.h"

namespace {

const std::string& all_name = h_group_table::all_name;
const std::string separator = ", ";
const std::string critical_mark = ", CRITICAL";

}  // namespace

const std::string* h_obj_man::object_name(h_object* object) { return object != nullptr ? &object->name : nullptr; }

void h_obj_man::list_links(h_object* object, t_string_list& names, bool critical_only) {
  if (object == nullptr) return;
  for (const t_link& link : object->links)
    if (!critical_only || (link.flags & link_critical) != 0) names.push_back(link.name);
}

void h_obj_man::rename_links(const t_string_list& names, const t_string_list& interfaces, h_object* object) {
  // Both counts are checked before anything changes, so a refusal for missing entries leaves
  // every link as it was.
  if (object == nullptr) throw core::res_failed;
  if (names.size() != object->links.size() || interfaces.size() < object->links.size()) throw core::res_failed;
  std::string interface_name;
  // By index: interface_part goes through the table and may be a derived class's.
  for (size_t i = 0; i < names.size() && i < object->links.size(); ++i) {
    interface_part(interface_name, object->links[i].name);
    if (interface_name != interfaces[i]) throw core::res_failed;
    descriptor::put_object_name(object->links[i].name, interfaces[i], names[i]);
  }
}

void h_obj_man::list_unresolved_links(t_string_list& names, const std::string* group) {
  const std::string& group_name = group != nullptr ? *group : all_name;
  const auto append = [&names](const std::string& member_name, const t_link& link) {
    const bool critical = (link.flags & link_critical) != 0;
    std::string entry;
    entry.reserve(member_name.size() + separator.size() + link.name.size() + (critical ? critical_mark.size() : 0));
    entry.append(member_name).append(separator).append(link.name);
    if (critical) entry.append(critical_mark);
    names.push_back(std::move(entry));
  };
  // The manager's own find_object runs no outside code: the links are read where they are.
  if (h_routes(*this).plain()) {
    const t_group* const group = table_.group_named(group_name);
    if (group == nullptr) return;
    table_.read_members(*group, [&](h_object* member, std::string_view, const t_name_record*) {
      for (const t_link& link : member->links)
        if (find_object(link.name, nullptr) != core::res_ok) append(member->name, link);
    });
    return;
  }
  // A replaced find_object may change or destroy anything, the member included: what an entry
  // needs is copied before each lookup, and the member's links are read on only while the group
  // still holds it under its key.
  std::string member_name;
  t_link link{};
  table_.each_member(group_name, [&](h_object* member, std::string_view key, const t_name_record*) {
    for (size_t i = 0; i < member->links.size(); ++i) {
      member_name.assign(member->name);
      link.name.assign(member->links[i].name);
      link.flags = member->links[i].flags;
      const uint64_t changes = table_.changes();
      if (find_object(link.name, nullptr) != core::res_ok) append(member_name, link);
      if (table_.changes() == changes) continue;
      if (table_.held_in(group_name, key) != member) return;
    }
  });
}

bool h_obj_man::same_interface(h_object* a, h_object* b) {
  if (a == nullptr || b == nullptr) return false;
  const std::string* const name_a = object_name(a);
  const std::string* const name_b = object_name(b);
  if (name_a == nullptr || name_b == nullptr) return false;
  std::string first;
  std::string second;
  interface_part(first, *name_a);
  interface_part(second, *name_b);
  return first == second;
}
