// The removal cascade: an object leaving "all" takes its own group's members with it.
#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "object/flags.h"
#include "object/h_object.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/delivery_marks.h"
#include "objman/group_table.h"
#include "objman/h_obj_man.h"
#include "objman/name_key.h"
#include "objman/name_record.h"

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
      t_group* own = table_.group_named(object->name);
      if (leaving_[at].has_pending) {
        // A member that "all" does not hold, whose removal is already under way, or whose factory
        // refused it, is not taken out through "all": its entry is dropped here so that the own
        // group empties.
        leaving_[at].has_pending = false;
        if (own != nullptr) table_.unfile_named(*own, leaving_[at].pending);
      }
      const t_name_record* const first = own != nullptr ? table_.first_member(*own) : nullptr;
      if (first != nullptr) {
        leaving_[at].pending.assign(first->view());
        leaving_[at].has_pending = true;
        // Destroyed is what "all" holds under the member's name: mostly the record at hand.
        const t_name_record* const in_all = table_.record(own->object_of(first)->name);
        if (in_all != nullptr && in_all->in_all() != nullptr && !under_way(in_all->in_all()))
          push_leaving(in_all->in_all(), in_all->view());
        continue;
      }
      if (own != nullptr) table_.erase_group(*own);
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
    if (table_.group_named(object->name) != nullptr) {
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

// The last steps for the object on top of the list, which leaves it.
void h_obj_man::finish_removal(bool asked, t_removal_outcome& outcome) {
  h_object* const object = leaving_.back().object;
  // Taken now: module code that the steps run may start removals of its own, which grow the list.
  const t_name_key key(std::move(leaving_.back().key));
  remove_finally(object, {&key, nullptr}, asked, outcome);
  pop_leaving();
}

// ---- the final removal --------------------------------------------------------------------------

bool h_obj_man::remove_finally(h_object* object, t_entry_in_all entry, bool asked, t_removal_outcome& outcome) {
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
      const t_delivery_mark mark(t_delivery_kind::removal, object, msg_destroy);
      notify_factory_of_removal(*object);
    } catch (core::t_result result) {
      if (!shutting_down_) {
        if (asked) outcome.result = result;
        return false;
      }
      keep(&result);
    } catch (...) {
      if (!shutting_down_) throw;
      keep(nullptr);
    }
  }
  if (entry.record != nullptr) {
    const t_group* const all = std::as_const(table_).all();
    if (all == nullptr || all->empty() || all->members().front() != entry.record || entry.record->in_all() != object)
      return false;  // the notification changed the groups: the first object left is looked at again
  }
  // Out of every group but "all" that holds its name, found in the name's record: linear in the
  // number of those groups.
  table_.unfile_from_groups_but_all(object->name);
  if (entry.record != nullptr) table_.unfile(*table_.all(), entry.record);
  if (main_object_ == object) main_object_ = nullptr;
  std::exception_ptr passing;
  try {
    const t_delivery_mark mark(t_delivery_kind::removal, object, msg_destroy);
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
  if (entry.key != nullptr && table_.all() != nullptr) table_.unfile_named(*table_.all(), *entry.key);
  if (passing) std::rethrow_exception(passing);
  return true;
}
