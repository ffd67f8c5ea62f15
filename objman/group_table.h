// The group table: the named groups, the record of every name they hold entries under, the group
// "all" apart (the most searched), and the count of filing changes that lets a walk trust the
// entries it noted. Every entry goes into and out of a group through it, which keeps each name's
// record exact: it lives while a group holds an entry under the name and says which object each
// of them holds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "objman/member_list.h"
#include "objman/name_key.h"
#include "objman/name_record.h"
#include "objman/record_index.h"

class h_object;

// A named set of objects. Only the group "all" owns its members.
struct t_group {
  t_member_list members;  // the records of each member's name as it stood when it was added
  std::string name;       // the group's own name, equal to its key
  bool is_all = false;    // the group "all", whose objects the records keep apart
  uint64_t made_at = 0;   // the table's count of filing changes when the group was made

  // The object this group holds under record's name, or null.
  h_object* object_of(const t_name_record* record) const noexcept {
    return is_all ? record->in_all() : record->held_by(this);
  }
};

class t_group_table {
public:
  // In the byte order std::string has, compared in place.
  using t_groups = std::map<std::string, t_group, t_name_order>;
  // What one lookup of a name found, for the later steps of one creation or removal.
  using t_hint = t_record_index::t_hint;
  inline static const std::string all_name{"all"};

  t_group_table() = default;
  t_group_table(const t_group_table&) = delete;
  t_group_table& operator=(const t_group_table&) = delete;

  // ---- finding ----
  // Every group, by name.
  const t_groups& groups() const noexcept { return groups_; }
  bool empty() const noexcept { return groups_.empty(); }
  // The group "all" while it exists.
  t_group* all() const noexcept { return all_; }
  t_group* group_named(const std::string& name);
  // The record of name while some group holds an entry under it, or null.
  t_name_record* record(std::string_view name) const noexcept { return records_.find(name); }
  t_name_record* record(std::string_view name, t_hint& hint) const noexcept { return records_.find(name, hint); }
  // The object "all" holds under name, or null.
  h_object* all_in(std::string_view name) const noexcept {
    const t_name_record* const found = records_.find(name);
    return found != nullptr ? found->in_all() : nullptr;
  }
  h_object* all_in(std::string_view name, t_hint& hint) const noexcept {
    const t_name_record* const found = records_.find(name, hint);
    return found != nullptr ? found->in_all() : nullptr;
  }
  // A hint of record, one of the table's; with name, a view of its text that outlives the hint.
  t_hint hint_of(t_name_record* record) const noexcept { return records_.hint_of(record); }
  t_hint hint_of(t_name_record* record, std::string_view name) const noexcept { return records_.hint_of(record, name); }
  // Lookups of names in the index of records so far.
  uint64_t record_lookups() const noexcept { return records_.lookups(); }
  // The object the group named group_name holds under name, or null.
  h_object* held_in(const std::string& group_name, std::string_view name);
  // The groups other than "all" that hold an entry under record's name, in name order.
  static void holders_of(const t_name_record& record, std::vector<const std::string*>& names);
  // Entries filed or unfiled so far: the entries a walk noted stand while it holds.
  uint64_t changes() const noexcept { return filing_changes_; }

  // ---- filing ----
  // Files object in group under its name, in place of what the group held under it.
  // The hint, when given, is of the object's name.
  void file(t_group& group, h_object* object);
  void file(t_group& group, h_object* object, t_hint& hint);
  // Files object in a new group of that name, which does not exist yet; a group that cannot take
  // its first entry is not left behind empty.
  void file_in_new(const std::string& group_name, h_object* object) {
    t_hint none;
    file_in_new(group_name, object, none);
  }
  void file_in_new(const std::string& group_name, h_object* object, t_hint& hint);
  // Takes group's entry under record's name out; the group holds one.
  void unfile(t_group& group, t_name_record* record) noexcept;
  // Takes group's entry under name out, when it holds one; whether it did.
  bool unfile_named(t_group& group, std::string_view name) noexcept {
    t_hint none;
    return unfile_named(group, name, none);
  }
  bool unfile_named(t_group& group, std::string_view name, t_hint& hint) noexcept;
  // Takes out every entry under name of the groups other than "all": linear in their number.
  void unfile_from_groups_but_all(std::string_view name) noexcept {
    t_hint none;
    unfile_from_groups_but_all(name, none);
  }
  void unfile_from_groups_but_all(std::string_view name, t_hint& hint) noexcept;
  // Takes out every entry that holds object under its name, "all" included.
  void withdraw(h_object* object) noexcept;

  // ---- groups ----
  // Unfiles every member of group, which then goes.
  void erase_group(t_group& group);
  // Erases every empty group, "all" last.
  void drop_empty_groups();
  // Erases every empty group made at or after the count changes.
  void drop_empty_made_since(uint64_t changes);
  // From now on until clear, the records that come free are freed together at the end (about as
  // many as "all" holds), in an order their allocator handles well.
  void hold_record_frees() noexcept { records_.hold_frees(all_ != nullptr ? all_->members.size() : 0); }
  // Every group and every record go.
  void clear() noexcept;

  // Calls visit(member, key, record) for every member of the group named group_name, in name order:
  // each member present when its turn comes, once, under the key it is filed under (which stays
  // valid through the call) and with the record of that key (valid until visit changes the table). The next member is determined first, so that visit may file, unfile and
  // destroy anything, the group itself included. With still set, visit runs no outside code and
  // changes nothing in the group table, and the walk keeps no copies of keys.
  template <class visitor>
  void each_member(const std::string& group_name, visitor&& visit, bool still = false);

private:
  void erase_at(t_groups::iterator group);

  t_groups groups_;
  // The two groups other than "all" found last: a creation asks for each of its few groups in
  // turn, object after object. Not a hash of all groups: with one own group per object a shutdown
  // asks for them in name order, which a tree's path shares from one to the next and a hash's
  // slots do not.
  t_group* recent_[2] = {nullptr, nullptr};
  t_group* all_ = nullptr;  // the group "all" while it exists: the most searched group
  // For every name that some group holds an entry under, which object each of them holds: "all"
  // finds its entries here, and an object leaving "all" finds the other groups that hold its name.
  t_record_index records_;
  uint64_t filing_changes_ = 0;
};

// When visit filed or unfiled anything, the next member is found again by its key, so that
// removing other members or the group itself does not derail the walk; otherwise the entry noted
// before stands.
template <class visitor>
void t_group_table::each_member(const std::string& group_name, visitor&& visit, bool still) {
  const t_group* target = group_named(group_name);
  if (target == nullptr) return;
  if (still) {
    for (const t_name_record* const record : target->members) visit(target->object_of(record), record->view(), record);
    return;
  }
  auto member = target->members.first();
  if (target->members.at_end(member)) return;
  std::string key(target->members.at(member)->view());
  std::string next_key;
  for (;;) {
    const auto next = target->members.next(member);
    const bool last = target->members.at_end(next);
    if (!last) next_key.assign(target->members.at(next)->view());
    const uint64_t changes = filing_changes_;
    const t_name_record* const record = target->members.at(member);
    visit(target->object_of(record), std::string_view(key), record);
    if (last) return;
    key.swap(next_key);
    if (filing_changes_ == changes) {
      member = next;
      continue;
    }
    if ((target = group_named(group_name)) == nullptr) return;
    member = target->members.lower_bound(key);
    if (target->members.at_end(member)) return;
    key.assign(target->members.at(member)->view());
  }
}
