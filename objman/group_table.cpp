#include "objman/group_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "object/h_object.h"

t_group* t_group_table::group_named(const std::string& name) {
  if (name.size() == 3 && std::memcmp(name.data(), "all", 3) == 0) return all_;
  for (t_group* const recent : recent_)
    if (recent != nullptr && same_name(recent->name, name)) return recent;
  const auto found = groups_.find(name);
  if (found == groups_.end()) return nullptr;
  recent_[1] = recent_[0];
  recent_[0] = &found->second;
  return recent_[0];
}

h_object* t_group_table::held_in(const std::string& group_name, std::string_view name) {
  const t_group* const group = group_named(group_name);
  const t_name_record* const found = group != nullptr ? records_.find(name) : nullptr;
  return found != nullptr ? group->object_of(found) : nullptr;
}

void t_group_table::holders_of(const t_name_record& record, std::vector<const std::string*>& names) {
  if (record.holder_count() == 0) return;
  names.reserve(record.holder_count());
  record.each_holder([&names](const t_name_record::t_holder& holder) { names.push_back(&holder.group->name); });
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
}

// ---- filing -------------------------------------------------------------------------------------

void t_group_table::file(t_group& group, h_object* object) {
  t_hint none;
  file(group, object, none);
}

void t_group_table::file(t_group& group, h_object* object, t_hint& hint) {
  const std::string_view name = object->name;
  t_name_record* const record = records_.obtain(name, hint);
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

void t_group_table::file_in_new(const std::string& group_name, h_object* object, t_hint& hint) {
  const auto made = groups_.try_emplace(group_name).first;
  try {
    made->second.name = group_name;
    made->second.is_all = group_name == all_name;
    made->second.made_at = filing_changes_;
    file(made->second, object, hint);
  } catch (...) {
    for (t_group*& recent : recent_)
      if (recent == &made->second) recent = nullptr;
    groups_.erase(made);
    throw;
  }
  if (made->second.is_all) all_ = &made->second;
}

void t_group_table::unfile(t_group& group, t_name_record* record) noexcept {
  ++filing_changes_;
  group.members.erase(group.members.find(record->view()));
  if (group.is_all) {
    record->set_in_all(nullptr);
  } else {
    record->remove_holder(&group);
  }
  records_.release_if_unused(record);
}

bool t_group_table::unfile_named(t_group& group, std::string_view name, t_hint& hint) noexcept {
  t_name_record* const record = records_.find(name, hint);
  if (record == nullptr || group.object_of(record) == nullptr) return false;
  unfile(group, record);
  return true;
}

void t_group_table::unfile_from_groups_but_all(std::string_view name, t_hint& hint) noexcept {
  t_name_record* const record = records_.find(name, hint);
  if (record == nullptr || record->holder_count() == 0) return;
  ++filing_changes_;
  record->each_holder([record](const t_name_record::t_holder& holder) {
    holder.group->members.erase(holder.group->members.find(record->view()));
  });
  record->clear_holders();
  records_.release_if_unused(record);
}

void t_group_table::withdraw(h_object* object) noexcept {
  for (;;) {
    t_name_record* const record = records_.find(object->name);
    if (record == nullptr) break;
    t_group* holding = record->in_all() == object ? all_ : nullptr;
    record->each_holder([&holding, object](const t_name_record::t_holder& holder) {
      if (holder.object == object) holding = holder.group;
    });
    if (holding == nullptr) break;
    unfile(*holding, record);
  }
}

// ---- groups -------------------------------------------------------------------------------------

void t_group_table::erase_at(t_groups::iterator group) {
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
  for (t_group*& recent : recent_)
    if (recent == &erased) recent = nullptr;
  groups_.erase(group);
}

void t_group_table::erase_group(t_group& group) { erase_at(groups_.find(group.name)); }

void t_group_table::drop_empty_groups() {
  for (auto group = groups_.begin(); group != groups_.end();) {
    const auto next = std::next(group);
    if (&group->second != all_ && group->second.members.empty()) erase_at(group);
    group = next;
  }
  if (all_ != nullptr && all_->members.empty()) erase_at(groups_.find(all_name));
}

void t_group_table::drop_empty_made_since(uint64_t changes) {
  for (auto group = groups_.begin(); group != groups_.end();) {
    const auto next = std::next(group);
    if (group->second.made_at >= changes && group->second.members.empty()) erase_at(group);
    group = next;
  }
}

void t_group_table::clear() noexcept {
  groups_.clear();
  recent_[0] = recent_[1] = nullptr;
  records_.clear();
  all_ = nullptr;
}
