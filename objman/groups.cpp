// The group services over the group table: filing objects in named groups, finding them by name,
// taking them out, listing the groups, and sending a message to every member of one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object/flags.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/link.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/block_codec.h"
#include "objman/delivery_marks.h"
#include "objman/descriptor.h"
#include "objman/group_search.h"
#include "objman/group_table.h"
#include "objman/h_obj_man.h"
#include "objman/name_key.h"
#include "objman/service_routes.h"
#include "objman/trace.h"

namespace {
const std::string& all_name = h_group_table::all_name;
}

// ---- the services -------------------------------------------------------------------------------

core::t_result h_obj_man::add_to_group(h_object* object, const std::string* group) {
  return file_checked(object, group, h_routes(*this));
}

core::t_result h_obj_man::file_checked(h_object* object, const std::string* group, const h_routes& routes) {
  try {
    // The manager lives outside the free store and outside every group: it is never a member.
    if (object == this || object == nullptr) return core::res_not_found;
    // An object on its way out of "all" would be gone while the group still held it.
    if (!leaving_.empty() && under_way(object)) return core::res_not_found;
    const std::string& group_name = group != nullptr ? *group : all_name;
    // An object in its own group would be destroyed from inside its own removal.
    if (group_name == object->name) return core::res_not_found;
    std::optional<t_group*> found;
    if (routes.held(object->name, group_name, found)) return core::res_not_found;
    t_group* const target = found ? *found : table_.group_named(group_name);
    if (target != nullptr) {
      table_.file(*target, object);
      return core::res_ok;
    }
    // A new group: one that cannot take its first entry is not left behind empty.
    table_.file_in_new(group_name, object);
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

// find_object's search of a key already cut from its text, as the group search takes the list:
// the key's record says which object each group that holds it holds under it. Looked up once for
// the whole list, a group that the list names holds the key exactly when the record names it; no
// record: no group holds the key.
core::t_result h_obj_man::find_key(std::string_view key, std::string_view list, h_object** result) {
  const t_name_record* record = nullptr;
  bool looked_up = false;
  std::string group_name;
  h_object* const found = group_search::first_found(list, [&](std::string_view field, bool all) -> h_object* {
    if (result != nullptr) *result = nullptr;
    // "all" first, the common case (an empty list): its index alone, without the record.
    if (all && !looked_up) return std::as_const(table_).all_in(key);
    if (all && table_.all() == nullptr) return nullptr;
    if (!looked_up) {
      record = std::as_const(table_).record(key);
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

// find_object's search through the service table, beside find_object: the key made by
// object_name_of as the table gives it.
core::t_result h_obj_man::h_routes::find_through_table(const std::string& text, h_object** result) const {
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

core::t_result h_obj_man::find_object(const std::string& text, h_object** result) {
  // The object name is the text up to its first "," when the first ":" stands before it, and the
  // group list what follows: both are parts of the text, so nothing is built.
  const descriptor::t_reader parts(text);
  const h_routes routes(*this);
  if (routes.plain() && parts.object_name_in_place()) return find_key(parts.object_name(), parts.group_list(), result);
  return routes.find_through_table(text, result);
}

core::t_result h_obj_man::remove_from_group(h_object* object, const std::string* group) {
  return unfile_checked(object, group, h_routes(*this));
}

core::t_result h_obj_man::unfile_checked(h_object* object, const std::string* group, const h_routes& routes) {
  try {
    const std::string& group_name = group != nullptr ? *group : all_name;
    t_group* target = table_.group_named(group_name);
    if (target == nullptr) return core::res_not_found;
    if (object == nullptr) return core::res_failed;  // no member has its name
    const t_name_record* const record = table_.record(object->name);
    h_object* const held = record != nullptr ? target->object_of(record) : nullptr;
    if (held == nullptr) return core::res_failed;
    if (target != table_.all()) {
      table_.unfile(*target, record);
      return core::res_ok;
    }
    // Leaving "all": the object is destroyed. A second request while its removal runs (a cycle
    // through own groups) is refused, so nothing is destroyed twice.
    if (under_way(held)) return core::res_failed;
    return routes.remove_from_all(held, record->view());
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
  table_.read_members(*group, [&names](h_object*, std::string_view key, const t_name_record*) { names.emplace_back(key); });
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
  const h_routes routes(*this);
  // The group is looked up afresh on every turn: the removals may change the group table.
  for (t_group* target; (target = table_.group_named(group_name)) != nullptr;) {
    const t_name_record* const first = table_.first_member(*target, kept);
    if (first == nullptr) break;
    // Kept in place: a name this short needs no allocation of its own.
    const t_name_key key(first->view());
    routes.remove(target->object_of(first));
    target = table_.group_named(group_name);
    if (target == nullptr) break;
    if (target != table_.all()) {
      // A member that "all" does not hold, or that stays in it, is not taken out of this group
      // through "all".
      table_.unfile_named(*target, key);
    } else if (table_.all_in(key) != nullptr) {
      kept.push_back(key.str());
    }
  }
  t_group* const emptied = table_.group_named(group_name);
  if (emptied != nullptr && (emptied != table_.all() || emptied->empty())) table_.erase_group(*emptied);
}
