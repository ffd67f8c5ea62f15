#include "objman/group_table.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "object/h_object.h"

t_group* h_group_table::group_named(const std::string& name) {
  if (name.size() == all_text.size() && std::memcmp(name.data(), all_text.data(), all_text.size()) == 0) return all_;
  for (t_group* const recent : recent_)
    if (recent != nullptr && same_name(recent->name, name)) return recent;
  const auto found = groups_.find(name);
  if (found == groups_.end()) return nullptr;
  recent_[1] = recent_[0];
  recent_[0] = &found->second;
  return recent_[0];
}

h_object* h_group_table::held_in(const std::string& group_name, std::string_view name) {
  const t_group* const group = group_named(group_name);
  return group != nullptr ? held_in(*group, name) : nullptr;
}

const t_name_record* h_group_table::first_member(const t_group& group, const std::vector<std::string>& passed) noexcept {
  const t_member_list& members = group.members_;
  auto at = members.first();
  const auto is_passed = [&passed](std::string_view key) { return std::find(passed.begin(), passed.end(), key) != passed.end(); };
  while (!passed.empty() && !members.at_end(at) && is_passed(members.at(at)->view())) at = members.next(at);
  if (members.at_end(at)) return nullptr;
  const t_name_record* const first = members.at(at);
  records_.remember(first);
  return first;
}

void h_group_table::holders_of(const t_name_record& record, std::vector<const std::string*>& names) {
  if (record.holder_count() == 0) return;
  names.reserve(record.holder_count());
  record.each_holder([&names](const t_name_record::t_holder& holder) { names.push_back(&holder.group->name); });
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
}

// ---- filing -------------------------------------------------------------------------------------

void h_group_table::file(t_group& group, h_object* object) {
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
    group.members_.insert(group.members_.lower_bound(name), record);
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
    group.members_.erase(group.members_.find(name));
    records_.release_if_unused(record);
    throw;
  }
}

void h_group_table::file_in_new(const std::string& group_name, h_object* object) {
  const auto made = groups_.try_emplace(group_name, group_name, group_name == all_name, filing_changes_).first;
  try {
    file(made->second, object);
  } catch (...) {
    for (t_group*& recent : recent_)
      if (recent == &made->second) recent = nullptr;
    groups_.erase(made);
    throw;
  }
  if (made->second.is_all) all_ = &made->second;
}

void h_group_table::unfile(t_group& group, const t_name_record* filed) noexcept {
  t_name_record* const record = own(filed);
  ++filing_changes_;
  group.members_.erase(group.members_.find(record->view()));
  if (group.is_all) {
    record->set_in_all(nullptr);
  } else {
    record->remove_holder(&group);
  }
  records_.release_if_unused(record);
}

bool h_group_table::unfile_named(t_group& group, std::string_view name) noexcept {
  t_name_record* const record = records_.find(name);
  if (record == nullptr || group.object_of(record) == nullptr) return false;
  unfile(group, record);
  return true;
}

void h_group_table::unfile_from_groups_but_all(std::string_view name) noexcept {
  t_name_record* const record = records_.find(name);
  if (record == nullptr || record->holder_count() == 0) return;
  ++filing_changes_;
  record->each_holder([record](const t_name_record::t_holder& holder) {
    holder.group->members_.erase(holder.group->members_.find(record->view()));
  });
  record->clear_holders();
  records_.release_if_unused(record);
}

void h_group_table::withdraw(h_object* object) noexcept {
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

void h_group_table::erase_at(t_groups::iterator group) {
  t_group& erased = group->second;
  ++filing_changes_;
  for (const t_name_record* const filed : erased.members_) {
    t_name_record* const record = own(filed);
    if (erased.is_all) {
      record->set_in_all(nullptr);
    } else {
      record->remove_holder(&erased);
    }
    records_.release_if_unused(record);
  }
  erased.members_.clear();
  if (&erased == all_) all_ = nullptr;
  for (t_group*& recent : recent_)
    if (recent == &erased) recent = nullptr;
  groups_.erase(group);
}

void h_group_table::erase_group(t_group& group) { erase_at(groups_.find(group.name)); }

void h_group_table::drop_empty_groups() {
  for (auto group = groups_.begin(); group != groups_.end();) {
    const auto next = std::next(group);
    if (&group->second != all_ && group->second.empty()) erase_at(group);
    group = next;
  }
  if (all_ != nullptr && all_->empty()) erase_at(groups_.find(all_name));
}

void h_group_table::drop_empty_made_since(uint64_t changes) {
  for (auto group = groups_.begin(); group != groups_.end();) {
    const auto next = std::next(group);
    if (group->second.made_at >= changes && group->second.empty()) erase_at(group);
    group = next;
  }
}

void h_group_table::clear() noexcept {
  groups_.clear();
  recent_[0] = recent_[1] = nullptr;
  records_.clear();
  all_ = nullptr;
}
