// The group services over the group table: filing objects in named groups, finding them by name,
// taking them out, listing the groups, and sending a message to every member of one.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <typeinfo>

#include "object/h_msg.h"
#include "objman/block_codec.h"
#include "objman/h_obj_man.h"
#include "objman/delivery.h"
#include "objman/descriptor.h"
#include "objman/group_search.h"
#include "objman/trace.h"

namespace {
const std::string& all_name = t_group_table::all_name;
}

// ---- the services -------------------------------------------------------------------------------

core::t_result h_obj_man::add_to_group(h_object* object, const std::string* group) {
  t_group_table::t_hint hint;
  return file_checked(object, group, hint);
}

core::t_result h_obj_man::file_checked(h_object* object, const std::string* group, t_group_table::t_hint& hint) {
  try {
    // The manager lives outside the free store and outside every group: it is never a member.
    if (object == this || object == nullptr) return core::res_not_found;
    // An object on its way out of "all" would be gone while the group still held it.
    if (!leaving_.empty() && under_way(object)) return core::res_not_found;
    const std::string& group_name = group != nullptr ? *group : all_name;
    // An object in its own group would be destroyed from inside its own removal.
    if (group_name == object->name) return core::res_not_found;
    // The duplicate test asks find_object for "name, group". With the manager's own find_object
    // and a name that is an object name as it stands, that text would be cut back into the name
    // and the group list at once: look the name up in that list directly.
    const std::string& name = object->name;
    const bool own_form = own_services() && descriptor::t_reader(name).is_object_name();
    t_group* target = nullptr;
    if (own_form && descriptor::is_one_field(group_name)) {
      // The list is this one group: the test asks whether the group holds the name.
      target = table_.group_named(group_name);
      if (target != nullptr) {
        const t_name_record* const record = table_.record(name, hint);
        if (record != nullptr && target->object_of(record) != nullptr) return core::res_not_found;
      }
    } else if (own_form) {
      if (find_listed(name, group_name, nullptr) == core::res_ok) return core::res_not_found;
      target = table_.group_named(group_name);
    } else {
      if (held_through_table(name, group_name)) return core::res_not_found;
      target = table_.group_named(group_name);
    }
    if (target != nullptr) {
      table_.file(*target, object, hint);
      return core::res_ok;
    }
    // A new group: one that cannot take its first entry is not left behind empty.
    table_.file_in_new(group_name, object, hint);
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

// True when the services are this class's own: those that find_object and the duplicate test
// stand on (find_object, object_name_of, name_part, interface_part), so that their result can be
// computed in place, and those of the removal cascade (broadcast, remove_from_group), so that it
// can run from the work list.
bool h_obj_man::own_services() const { return typeid(*this) == typeid(h_obj_man); }

// The search of find_object for an object name already cut from its text: each group that list
// names, in order, as the group search takes them.
core::t_result h_obj_man::find_listed(std::string_view key, std::string_view list, h_object** result) {
  // The record of the key says which object each group that holds it holds under it: looked up
  // once for the whole list, a group that the list names holds the key exactly when the record
  // names it. No record: no group holds the key.
  const t_name_record* record = nullptr;
  bool looked_up = false;
  std::string group_name;
  h_object* const found = group_search::first_listed(list, [&](std::string_view field, bool all) -> h_object* {
    if (result != nullptr) *result = nullptr;
    if (all && table_.all() == nullptr) return nullptr;
    if (!looked_up) {
      record = table_.record(key);
      looked_up = true;
    }
    if (record == nullptr) return nullptr;
    if (all) return record->in_all();
    h_object* held = nullptr;
    if (record->holder_count() <= t_name_record::list_limit) {
      record->each_holder([&held, field](const t_name_record::t_holder& holder) {
        if (holder.group->name == field) held = holder.object;
      });
    } else {
      // Many groups hold the name: the group by its name, then its place in the record.
      group_name.assign(field);
      const t_group* const group = table_.group_named(group_name);
      if (group != nullptr) held = record->held_by(group);
    }
    return held;
  });
  if (found == nullptr) return core::res_failed;
  if (result != nullptr) *result = found;
  return core::res_ok;
}

core::t_result h_obj_man::find_object(const std::string& text, h_object** result) {
  // The object name is the text up to its first "," when the first ":" stands before it, and the
  // group list what follows: both are parts of the text, so nothing is built.
  const descriptor::t_reader parts(text);
  if (!own_services() || !parts.object_name_in_place()) return find_through_table(text, result);
  return find_key(parts.object_name(), parts.group_list(), result);
}

core::t_result h_obj_man::remove_from_group(h_object* object, const std::string* group) {
  t_group_table::t_hint hint;
  return unfile_checked(object, group, hint);
}

core::t_result h_obj_man::unfile_checked(h_object* object, const std::string* group, t_group_table::t_hint& hint) {
  try {
    const std::string& group_name = group != nullptr ? *group : all_name;
    t_group* target = table_.group_named(group_name);
    if (target == nullptr) return core::res_not_found;
    if (object == nullptr) return core::res_failed;  // no member has its name
    t_name_record* const record = table_.record(object->name, hint);
    h_object* const held = record != nullptr ? target->object_of(record) : nullptr;
    if (held == nullptr) return core::res_failed;
    if (target != table_.all()) {
      table_.unfile(*target, record);
      return core::res_ok;
    }
    // Leaving "all": the object is destroyed. A second request while its removal runs (a cycle
    // through own groups) is refused, so nothing is destroyed twice.
    if (under_way(held)) return core::res_failed;
    return own_services() ? remove_from_all(held, record->view(), hint) : remove_through_table(held, record->view());
  } catch (core::t_result result) {
    return result;
  }
}

core::t_result h_obj_man::add_to_group_of(h_object* object, h_object* holder) {
  if (object == nullptr || holder == nullptr) return core::res_ok;
  const std::string group = holder->name;
  add_to_group(object, &group);
  return core::res_ok;
}

void h_obj_man::list_groups(t_string_list& names) {
  for (const auto& [name, group] : table_.groups()) names.push_back(name);
}

void h_obj_man::list_group_objects(t_string_list& names, const std::string& group_name) {
  const t_group* group = table_.group_named(group_name);
  if (group == nullptr) return;
  for (const t_name_record* const record : group->members) names.emplace_back(record->view());
}

bool h_obj_man::drop_empty_groups() {
  table_.drop_empty_groups();
  return groups_empty();
}

bool h_obj_man::groups_empty() {
  if (!table_.empty()) return false;
  text_map.clear();
  return true;
}

// ---- broadcast ----------------------------------------------------------------------------------

core::t_result h_obj_man::broadcast(int32_t msg, void* arg, const std::string* group) {
  const std::string group_name = group != nullptr ? *group : all_name;
  if (table_.group_named(group_name) == nullptr) return core::res_not_found;
  if (msg == msg_destroy) {
    destroy_members(group_name);
  } else if (msg == msg_save) {
    auto* record = static_cast<h_msg_save*>(arg);
    // Without a stream there is nowhere to put a block.
    if (record != nullptr && record->stream != nullptr)
      record->count = block_codec::save_group(table_, group_name, *record);
  } else if (msg == msg_link && (trace_ & trace::link) != 0) {
    link_members_traced(group_name);
  } else {
    t_delivery_mark mark(t_delivery_kind::message, nullptr, msg);
    table_.each_member(group_name, [msg, arg, &mark](h_object* member, std::string_view, const t_name_record*) {
      mark.to(member);
      member->dispatch(msg, arg);
    });
  }
  return core::res_ok;
}

// The walk of any other message, and then each link of the member that did not resolve: its
// variable is null after message 4 (or, for a link without one, find_object finds nothing). A
// critical one ends the walk with a sync failure: the links after it were not looked up.
void h_obj_man::link_members_traced(const std::string& group_name) {
  // The walk's key is its own copy: it outlives a member that its handler destroys, and a
  // destroyed member has no links left to look at.
  t_delivery_mark mark(t_delivery_kind::message, nullptr, msg_link);
  table_.each_member(group_name, [this, &mark](h_object* member, std::string_view key, const t_name_record*) {
    mark.to(member);
    try {
      member->dispatch(msg_link, nullptr);
    } catch (...) {
      if (all_in(key) == member) trace_unresolved(member, true);
      throw;
    }
    if (all_in(key) == member) trace_unresolved(member, false);
  });
}

void h_obj_man::trace_unresolved(h_object* member, bool critical_failed) {
  for (size_t i = 0; i < member->links.size(); ++i) {
    const t_link& link = member->links[i];
    const bool resolved =
        link.target != nullptr ? *link.target != nullptr : find_object(link.name, nullptr) == core::res_ok;
    if (resolved) continue;
    const bool critical = (link.flags & link_critical) != 0;
    if (critical && critical_failed) {
      trace::line("link", member->name, link.name + " does not resolve (critical: the link step ends in a sync failure)");
      return;
    }
    trace::line("link", member->name, link.name + " does not resolve");
  }
}

void h_obj_man::destroy_members(const std::string& group_name) {
  // Only "all" owns its members: what it still holds after a member's removal (one its factory
  // refused, or one already under way) stays in it, and the loop passes it by. Any other group
  // drops the entry, so that the loop ends.
  std::vector<std::string> kept;
  const auto is_kept = [&kept](std::string_view key) { return std::find(kept.begin(), kept.end(), key) != kept.end(); };
  // The group is looked up afresh on every turn: the removals may change the group table.
  for (t_group* target; (target = table_.group_named(group_name)) != nullptr;) {
    auto at = target->members.first();
    while (!kept.empty() && !target->members.at_end(at) && is_kept(target->members.at(at)->view()))
      at = target->members.next(at);
    if (target->members.at_end(at)) break;
    t_name_record* const first = target->members.at(at);
    // Kept in place: a name this short needs no allocation of its own.
    const t_name_key key(first->view());
    // The walk holds the member's record: the removal starts from it, and what it left under the
    // key is known from it unless other records came or went meanwhile.
    t_group_table::t_hint hint = table_.hint_of(first, key);
    if (own_services()) {
      t_group_table::t_hint removing = hint;
      unfile_checked(target->object_of(first), nullptr, removing);
    } else {
      remove_from_group(target->object_of(first), nullptr);
    }
    target = table_.group_named(group_name);
    if (target == nullptr) break;
    if (target != table_.all()) {
      // A member that "all" does not hold, or that stays in it, is not taken out of this group
      // through "all".
      table_.unfile_named(*target, key, hint);
    } else if (table_.all_in(key, hint) != nullptr) {
      kept.push_back(key.str());
    }
  }
  t_group* const emptied = table_.group_named(group_name);
  if (emptied != nullptr && (emptied != table_.all() || emptied->members.empty())) table_.erase_group(*emptied);
}
