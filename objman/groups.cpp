// The groups registry: filing objects in named groups, finding them by name, and the removal
// cascade through which an object leaving "all" takes its own group's members with it.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <typeinfo>

#include "object/h_msg.h"
#include "objman/cache_format.h"
#include "objman/h_obj_man.h"
#include "objman/fields.h"

namespace {
const std::string all_name = "all";

// find_object's answer for a search of "all" alone: the variable, when given, holds what was found
// or null.
core::t_result answer(h_object* found, h_object** result) {
  if (result != nullptr) *result = found;
  return found != nullptr ? core::res_ok : core::res_failed;
}
}

t_group* h_obj_man::group_named(const std::string& name) {
  if (name == all_name) return all_;
  const auto found = groups.find(name);
  return found == groups.end() ? nullptr : &found->second;
}

// ---- entries ----------------------------------------------------------------------------------
// Every entry goes into and out of a group through these, which keep each name's record exact: it
// lives while a group holds an entry under the name and says which object each of them holds.

void h_obj_man::file(t_group& group, h_object* object) {
  const std::string_view name = object->name;
  t_name_record* const record = records_.obtain(name);
  ++filing_changes_;
  if (group.object_of(record) != nullptr) {
    if (group.is_all) {
      record->set_in_all(object);
    } else {
      record->holder_of(&group)->object = object;
    }
    return;
  }
  try {
    group.members.insert(group.members.lower_bound(name), record);
  } catch (...) {
    records_.release_if_unused(record);
    throw;
  }
  if (group.is_all) {
    record->set_in_all(object);
    return;
  }
  try {
    record->add_holder(&group, object);
  } catch (...) {
    group.members.erase(group.members.find(name));
    records_.release_if_unused(record);
    throw;
  }
}

void h_obj_man::unfile(t_group& group, t_name_record* record) noexcept {
  ++filing_changes_;
  group.members.erase(group.members.find(record->view()));
  if (group.is_all) {
    record->set_in_all(nullptr);
  } else {
    record->remove_holder(&group);
  }
  records_.release_if_unused(record);
}

void h_obj_man::unfile_from_groups_but_all(std::string_view name) noexcept {
  t_name_record* const record = records_.find(name);
  if (record == nullptr || record->holder_count() == 0) return;
  ++filing_changes_;
  record->each_holder([record](const t_name_record::t_holder& holder) {
    holder.group->members.erase(holder.group->members.find(record->view()));
  });
  record->clear_holders();
  records_.release_if_unused(record);
}

bool h_obj_man::unfile_named(t_group& group, std::string_view name) noexcept {
  t_name_record* const record = records_.find(name);
  if (record == nullptr || group.object_of(record) == nullptr) return false;
  unfile(group, record);
  return true;
}

void h_obj_man::erase_group(std::map<std::string, t_group>::iterator group) {
  t_group& erased = group->second;
  ++filing_changes_;
  for (t_name_record* const record : erased.members) {
    if (erased.is_all) {
      record->set_in_all(nullptr);
    } else {
      record->remove_holder(&erased);
    }
    records_.release_if_unused(record);
  }
  erased.members.clear();
  if (&erased == all_) all_ = nullptr;
  groups.erase(group);
}

// ---- the services -------------------------------------------------------------------------------

core::t_result h_obj_man::add_to_group(h_object* object, const std::string* group) {
  try {
    // The manager lives outside the free store and outside every group: it is never a member.
    if (object == this || object == nullptr) return core::res_not_found;
    // An object on its way out of "all" would be gone while the group still held it.
    if (!leaving_.empty() && under_way(object)) return core::res_not_found;
    const std::string& group_name = group != nullptr ? *group : all_name;
    // An object in its own group would be destroyed from inside its own removal.
    if (group_name == object->name) return core::res_not_found;
    // The duplicate test asks find_object for "name, group". With the manager's own find_object
    // and a name of the form "interface:name" that text would be cut back into the name and the
    // group list at once: look the name up in that list directly.
    const std::string& name = object->name;
    const bool own_form = own_services() && name.find(':') != std::string::npos && name.find(',') == std::string::npos;
    t_group* target = nullptr;
    if (own_form && single_group(group_name)) {
      // The list is this one group: the test asks whether the group holds the name.
      target = group_named(group_name);
      if (target != nullptr) {
        const t_name_record* const record = records_.find(name);
        if (record != nullptr && target->object_of(record) != nullptr) return core::res_not_found;
      }
    } else if (own_form) {
      if (find_listed(name, group_name, nullptr) == core::res_ok) return core::res_not_found;
      target = group_named(group_name);
    } else {
      if (find_object(name + ", " + group_name, nullptr) == core::res_ok) return core::res_not_found;
      target = group_named(group_name);
    }
    if (target != nullptr) {
      file(*target, object);
      return core::res_ok;
    }
    // A new group: one that cannot take its first entry is not left behind empty.
    const auto made = groups.try_emplace(group_name).first;
    try {
      made->second.name = group_name;
      made->second.is_all = group_name == all_name;
      made->second.made_at = filing_changes_;
      file(made->second, object);
    } catch (...) {
      groups.erase(made);
      throw;
    }
    if (made->second.is_all) all_ = &made->second;
  } catch (core::t_result result) {
    return result;
  }
  return core::res_ok;
}

// True when find_object reads the text as a list of exactly one group of that name: not empty, no
// ",", no blank at either end.
bool h_obj_man::single_group(std::string_view group_name) {
  if (group_name.empty() || group_name.find(',') != std::string_view::npos) return false;
  const auto blank = [](char c) { return std::string_view(field_blanks).find(c) != std::string_view::npos; };
  return !blank(group_name.front()) && !blank(group_name.back());
}

// True when the services are this class's own: those that find_object and the duplicate test
// stand on (find_object, object_name_of, name_part, interface_part), so that their result can be
// computed in place, and those of the removal cascade (broadcast, remove_from_group), so that it
// can run from the work list.
bool h_obj_man::own_services() const { return typeid(*this) == typeid(h_obj_man); }

// The search of find_object for an object name already cut from its text: each group that list
// names, in order, its fields taken as next_field takes them.
core::t_result h_obj_man::find_listed(std::string_view key, std::string_view list, h_object** result) {
  // The record of the key says which object each group that holds it holds under it: looked up
  // once for the whole list, a group that the list names holds the key exactly when the record
  // names it. No record: no group holds the key.
  const t_name_record* record = nullptr;
  bool looked_up = false;
  std::string group_name;
  std::string_view field;
  for (std::string_view rest = list;;) {
    take_field(rest, field);
    if (field.empty() && rest.empty()) return core::res_failed;
    if (result != nullptr) *result = nullptr;
    if (field == all_name && all_ == nullptr) continue;
    if (!looked_up) {
      record = records_.find(key);
      looked_up = true;
    }
    if (record == nullptr) continue;
    h_object* found = nullptr;
    if (field == all_name) {
      found = record->in_all();
    } else if (record->holder_count() <= t_name_record::list_limit) {
      record->each_holder([&found, field](const t_name_record::t_holder& holder) {
        if (holder.group->name == field) found = holder.object;
      });
    } else {
      // Many groups hold the name: the group by its name, then its place in the record.
      group_name.assign(field);
      const auto group = groups.find(group_name);
      if (group != groups.end()) found = record->held_by(&group->second);
    }
    if (found == nullptr) continue;
    if (result != nullptr) *result = found;
    return core::res_ok;
  }
}

core::t_result h_obj_man::find_object(const std::string& text, h_object** result) {
  if (own_services()) {
    // The object name is the text up to its first "," when the first ":" stands before it, and
    // the group list what follows: both are parts of the text, so nothing is built.
    const std::string_view view(text);
    const size_t colon = view.find(':');
    const size_t comma = view.find(',');
    if (colon < comma) {
      const std::string_view key = view.substr(0, comma);
      const std::string_view list = comma == std::string_view::npos ? std::string_view() : view.substr(comma + 1);
      if (!list.empty()) return find_listed(key, list, result);
      return answer(all_in(key), result);
    }
  }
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

  std::string list = params_part(text);
  object_name_of(key, text);
  if (list.empty()) {
    // The common case, "all" alone, without taking the list apart.
    return answer(all_in(key), result);
  }
  const t_name_record* const record = records_.find(key);
  std::string group_name;
  while (next_field(list, field_separator, field_blanks, group_name)) {
    if (result != nullptr) *result = nullptr;
    const t_group* group = group_named(group_name);
    if (group == nullptr || record == nullptr) continue;
    h_object* const found = group->object_of(record);
    if (found == nullptr) continue;
    if (result != nullptr) *result = found;
    return core::res_ok;
  }
  return core::res_failed;
}

core::t_result h_obj_man::remove_from_group(h_object* object, const std::string* group) {
  try {
    const std::string& group_name = group != nullptr ? *group : all_name;
    t_group* target = group_named(group_name);
    if (target == nullptr) return core::res_not_found;
    if (object == nullptr) return core::res_failed;  // no member has its name
    t_name_record* const record = records_.find(object->name);
    h_object* const held = record != nullptr ? target->object_of(record) : nullptr;
    if (held == nullptr) return core::res_failed;
    if (target != all_) {
      unfile(*target, record);
      return core::res_ok;
    }
    // Leaving "all": the object is destroyed. A second request while its removal runs (a cycle
    // through own groups) is refused, so nothing is destroyed twice.
    if (under_way(held)) return core::res_failed;
    return own_services() ? remove_from_all(held, record->view()) : remove_through_table(held, record->view());
  } catch (core::t_result result) {
    return result;
  }
}

// ---- the cascade --------------------------------------------------------------------------------
// An object leaving "all" first empties its own group, each time taking the first remaining member
// with that member's whole cascade, and then the group goes; then its factory hears of the
// removal, it leaves its other groups, is destroyed, and leaves "all". The work list holds every
// object whose removal is under way, the innermost last. With the manager's own services the
// cascade runs from the list alone, so that no depth of own groups can overflow the stack; a
// derived manager's goes through broadcast and remove_from_group as the table gives them, and
// keeps the list only to know what is under way. A removal that module code starts from inside
// one (a destructor removing another object) works on top of the list and is done when the list
// is back where it began.

bool h_obj_man::under_way(const h_object* object) const {
  if (!leaving_set_.empty()) return leaving_set_.count(object) != 0;
  for (const t_leaving& leaving : leaving_)
    if (leaving.object == object) return true;
  return false;
}

void h_obj_man::push_leaving(h_object* object, std::string_view key) {
  leaving_.push_back({object, t_name_key(key), {}, false});
  // A short list is searched faster than hashed; a deep chain must not cost its depth per step.
  // The set holds every object of the list or none, also when it cannot take one more.
  try {
    if (!leaving_set_.empty()) {
      leaving_set_.insert(object);
    } else if (leaving_.size() > 32) {
      std::unordered_set<const h_object*> set;
      for (const t_leaving& leaving : leaving_) set.insert(leaving.object);
      leaving_set_.swap(set);
    }
  } catch (...) {
    leaving_.pop_back();
    throw;
  }
}

void h_obj_man::pop_leaving() noexcept {
  if (!leaving_set_.empty()) leaving_set_.erase(leaving_.back().object);
  leaving_.pop_back();
}

core::t_result h_obj_man::remove_from_all(h_object* member, std::string_view key) {
  const size_t base = leaving_.size();
  t_removal_outcome outcome;
  try {
    push_leaving(member, key);
    while (leaving_.size() > base) {
      const size_t at = leaving_.size() - 1;
      h_object* const object = leaving_[at].object;
      t_group* own = group_named(object->name);
      if (leaving_[at].has_pending) {
        // A member that "all" does not hold, whose removal is already under way, or whose factory
        // refused it, is not taken out through "all": its entry is dropped here so that the own
        // group empties.
        leaving_[at].has_pending = false;
        if (own != nullptr) unfile_named(*own, leaving_[at].pending);
      }
      if (own != nullptr && !own->members.empty()) {
        const t_name_record* const first = own->members.front();
        leaving_[at].pending.assign(first->view());
        leaving_[at].has_pending = true;
        // Destroyed is what "all" holds under the member's name.
        const t_name_record* const in_all = records_.find(own->object_of(first)->name);
        if (in_all != nullptr && in_all->in_all() != nullptr && !under_way(in_all->in_all()))
          push_leaving(in_all->in_all(), in_all->view());
        continue;
      }
      if (own != nullptr) erase_group(groups.find(object->name));
      finish_removal(at == base, outcome);
    }
  } catch (...) {
    // An exception that passes through ends every removal on the list from here up: each object
    // still on it stays alive where it is.
    while (leaving_.size() > base) pop_leaving();
    throw;
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  return outcome.result;
}

// The own group goes by broadcast and each of its members by remove_from_group, as the table
// gives them: a derived manager that replaced either sees every step.
core::t_result h_obj_man::remove_through_table(h_object* object, std::string_view key) {
  const size_t base = leaving_.size();
  t_removal_outcome outcome;
  try {
    push_leaving(object, key);
    if (group_named(object->name) != nullptr) {
      const std::string own = object->name;
      broadcast(msg_destroy, nullptr, &own);
    }
    finish_removal(true, outcome);
  } catch (...) {
    while (leaving_.size() > base) pop_leaving();
    throw;
  }
  if (outcome.error) std::rethrow_exception(outcome.error);
  return outcome.result;
}

// The last steps for the object on top of the list, which leaves it. A factory that refuses the
// removal with a t_result keeps the object alive in the groups it is still in, and any other
// exception from the notification passes through before anything else is done. An object whose
// destructor threw is gone all the same: it leaves "all" before the error travels on. At
// shutdown nothing stops the steps: every object goes, and the first error waits until then.
void h_obj_man::finish_removal(bool asked, t_removal_outcome& outcome) {
  h_object* const object = leaving_.back().object;
  const auto keep = [&](core::t_result* result) {
    if (result != nullptr) {
      // A result counts for the object asked for, as a removal's result; a member's is dropped.
      if (asked && outcome.result == core::res_ok) outcome.result = *result;
    } else if (!outcome.error) {
      // Only at shutdown, which re-makes it once the objects are gone.
      outcome.error = std::current_exception();
    }
  };
  if ((object->flags & object_notify_removal) != 0) {
    try {
      notify_factory_of_removal(*object);
    } catch (core::t_result result) {
      if (!shutting_down_) {
        if (asked) outcome.result = result;
        pop_leaving();
        return;
      }
      keep(&result);
    } catch (...) {
      if (!shutting_down_) throw;
      keep(nullptr);
    }
  }
  const t_name_key key(std::move(leaving_.back().key));
  // Out of every group but "all" that holds its name, found in the name's record: linear in the
  // number of those groups.
  unfile_from_groups_but_all(object->name);
  if (main_object == object) main_object = nullptr;
  std::exception_ptr passing;
  try {
    delete object;
  } catch (core::t_result result) {
    keep(&result);
  } catch (...) {
    if (shutting_down_) {
      keep(nullptr);
    } else {
      passing = std::current_exception();
    }
  }
  if (all_ != nullptr) unfile_named(*all_, key);
  pop_leaving();
  if (passing) std::rethrow_exception(passing);
}

core::t_result h_obj_man::add_to_group_of(h_object* object, h_object* holder) {
  if (object == nullptr || holder == nullptr) return core::res_ok;
  const std::string group = holder->name;
  add_to_group(object, &group);
  return core::res_ok;
}

void h_obj_man::list_groups(t_string_list& names) {
  for (const auto& [name, group] : groups) names.push_back(name);
}

void h_obj_man::list_group_objects(t_string_list& names, const std::string& group_name) {
  const t_group* group = group_named(group_name);
  if (group == nullptr) return;
  for (const t_name_record* const record : group->members) names.emplace_back(record->view());
}

bool h_obj_man::drop_empty_groups() {
  for (auto group = groups.begin(); group != groups.end();) {
    const auto next = std::next(group);
    if (&group->second != all_ && group->second.members.empty()) erase_group(group);
    group = next;
  }
  if (all_ != nullptr && all_->members.empty()) erase_group(groups.find(all_name));
  return groups_empty();
}

bool h_obj_man::groups_empty() {
  if (!groups.empty()) return false;
  text_map.clear();
  return true;
}

// ---- broadcast ----------------------------------------------------------------------------------

core::t_result h_obj_man::broadcast(int32_t msg, void* arg, const std::string* group) {
  const std::string group_name = group != nullptr ? *group : all_name;
  if (group_named(group_name) == nullptr) return core::res_not_found;

  if (msg == msg_destroy) {
    // Only "all" owns its members: what it still holds after a member's removal (one its factory
    // refused, or one already under way) stays in it, and the loop passes it by. Any other group
    // drops the entry, so that the loop ends.
    std::vector<std::string> kept;
    const auto is_kept = [&kept](std::string_view key) { return std::find(kept.begin(), kept.end(), key) != kept.end(); };
    // The group is looked up afresh on every turn: the removals may change the group table.
    for (t_group* target; (target = group_named(group_name)) != nullptr;) {
      auto at = target->members.first();
      while (!kept.empty() && !target->members.at_end(at) && is_kept(target->members.at(at)->view()))
        at = target->members.next(at);
      if (target->members.at_end(at)) break;
      const t_name_record* const first = target->members.at(at);
      std::string key(first->view());
      remove_from_group(target->object_of(first), nullptr);
      target = group_named(group_name);
      if (target == nullptr) break;
      if (target != all_) {
        // A member that "all" does not hold, or that stays in it, is not taken out of this group
        // through "all".
        unfile_named(*target, key);
      } else if (all_in(key) != nullptr) {
        kept.push_back(std::move(key));
      }
    }
    const auto emptied = groups.find(group_name);
    if (emptied != groups.end() && (&emptied->second != all_ || emptied->second.members.empty())) erase_group(emptied);
    return core::res_ok;
  }

  if (msg == msg_save) {
    auto* record = static_cast<h_msg_save*>(arg);
    // Without a stream there is nowhere to put a block.
    if (record == nullptr || record->stream == nullptr) return core::res_ok;
    std::ostream& out = *record->stream;
    uint32_t counter = 0;
    each_member(group_name, [&](h_object* member, std::string_view) {
      if (!write_block_header(member, out)) return;
      const std::ostream::pos_type size_at = cache_format::write_size_place(out);
      member->dispatch(msg_save, record);
      cache_format::write_block_size(out, size_at);
      ++counter;
    });
    record->count = counter;
    return core::res_ok;
  }

  each_member(group_name, [msg, arg](h_object* member, std::string_view) { member->dispatch(msg, arg); });
  return core::res_ok;
}

bool h_obj_man::write_block_header(h_object* object, std::ostream& out) {
  if ((object->flags & object_saved) == 0) return false;
  const t_name_record* const record = records_.find(object->name);
  if (record == nullptr || record->holder_count() == 0) {
    cache_format::write_block_head(out, object->name, {}, object->flags);
    return true;
  }
  std::vector<const std::string*> names;
  names.reserve(record->holder_count());
  record->each_holder([&names](const t_name_record::t_holder& holder) { names.push_back(&holder.group->name); });
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  cache_format::write_block_head(out, object->name, names, object->flags);
  return true;
}
