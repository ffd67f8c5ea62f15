// The group table: the named groups, the record of every name they hold entries under, the group
// "all" apart (the most searched), and the count of filing changes that lets a walk trust the
// entries it noted. Every entry goes into and out of a group through it, which keeps each name's
// record exact: it lives while a group holds an entry under the name and says which object each
// of them holds.
#pragma once

#include <cstddef>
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

// A named set of objects. Only the group "all" owns its members. The group table alone changes
// its members.
class t_group {
  friend class h_group_table;
  // First, as the table walks and changes it: a removal from many groups touches one line of each.
  t_member_list members_;  // the records of each member's name as it stood when it was added

public:
  t_group(const std::string& group_name, bool all, uint64_t made) : name(group_name), is_all(all), made_at(made) {}
  // A group of no name that no table holds.
  t_group() noexcept : is_all(false), made_at(0) {}
  t_group(const t_group&) = delete;
  t_group& operator=(const t_group&) = delete;

  const std::string name;  // the group's own name, equal to its key
  const bool is_all;       // the group "all", whose objects the records keep apart
  const uint64_t made_at;  // the table's count of filing changes when the group was made

  size_t size() const noexcept { return members_.size(); }
  bool empty() const noexcept { return members_.empty(); }
  // The records of the members' names, in name order, for reading.
  const t_member_list& members() const noexcept { return members_; }
  // The object this group holds under record's name, or null.
  h_object* object_of(const t_name_record* record) const noexcept {
    return is_all ? record->in_all() : record->held_by(this);
  }
};

class h_group_table {
public:
  // In the byte order std::string has, compared in place.
  using t_groups = std::map<std::string, t_group, t_name_order>;
  // The name of the group that holds every object.
  static constexpr std::string_view all_text = "all";
  inline static const std::string all_name{all_text};

  h_group_table() = default;
  h_group_table(const h_group_table&) = delete;
  h_group_table& operator=(const h_group_table&) = delete;

  // ---- finding ----
  // A lookup of a name through a table that may be changed answers the later lookups of the same
  // name, until the records change in a way that matters, without a search of its own; one
  // through a const table is a search that keeps nothing.
  // Every group, by name.
  const t_groups& groups() const noexcept { return groups_; }
  bool empty() const noexcept { return groups_.empty(); }
  // The group "all" while it exists.
  t_group* all() noexcept { return all_; }
  const t_group* all() const noexcept { return all_; }
  t_group* group_named(const std::string& name);
  // The record of name while some group holds an entry under it, or null.
  const t_name_record* record(std::string_view name) const noexcept { return records_.find(name); }
  const t_name_record* record(std::string_view name) noexcept { return records_.find(name); }
  // The object "all" holds under name, or null.
  h_object* all_in(std::string_view name) const noexcept { return in_all(record(name)); }
  h_object* all_in(std::string_view name) noexcept { return in_all(record(name)); }
  // The object group (or the group named group_name) holds under name, or null.
  h_object* held_in(const t_group& group, std::string_view name) noexcept {
    const t_name_record* const found = record(name);
    return found != nullptr ? group.object_of(found) : nullptr;
  }
  h_object* held_in(const std::string& group_name, std::string_view name);
  // The first member of group in name order whose name is none of passed, or null; the lookups of
  // its name that follow need no search.
  const t_name_record* first_member(const t_group& group, const std::vector<std::string>& passed = {}) noexcept;
  // Lookups of names in the index of records so far.
  uint64_t record_lookups() const noexcept { return records_.lookups(); }
  // The groups other than "all" that hold an entry under record's name, in name order.
  static void holders_of(const t_name_record& record, std::vector<const std::string*>& names);
  // Entries filed or unfiled so far: the entries a walk noted stand while it holds.
  uint64_t changes() const noexcept { return filing_changes_; }

  // ---- filing ----
  // Files object in group under its name, in place of what the group held under it.
  void file(t_group& group, h_object* object);
  // Files object in a new group of that name, which does not exist yet; a group that cannot take
  // its first entry is not left behind empty.
  void file_in_new(const std::string& group_name, h_object* object);
  // Takes group's entry under record's name out; the group holds one.
  void unfile(t_group& group, const t_name_record* record) noexcept;
  // Takes group's entry under name out, when it holds one; whether it did.
  bool unfile_named(t_group& group, std::string_view name) noexcept;
  // Takes out every entry under name of the groups other than "all": linear in their number.
  void unfile_from_groups_but_all(std::string_view name) noexcept;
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
  void hold_record_frees() noexcept { records_.hold_frees(all_ != nullptr ? all_->size() : 0); }
  // Every group and every record go.
  void clear() noexcept;

  // ---- walks ----
  // Calls visit(member, key, record) for every member of the group named group_name, in name order:
  // each member present when its turn comes, once, under the key it is filed under (which stays
  // valid through the call) and with the record of that key (valid until visit changes the table).
  // The next member is determined first, so that visit may file, unfile and destroy anything, the
  // group itself included.
  template <class visitor>
  void each_member(const std::string& group_name, visitor&& visit);
  // The same walk of group for a visit that runs no outside code and changes nothing in the
  // table: it keeps no copies of keys.
  template <class visitor>
  void read_members(const t_group& group, visitor&& visit) const {
    for (const t_name_record* const record : group.members_) visit(group.object_of(record), record->view(), record);
  }

private:
  void erase_at(t_groups::iterator group);
  static h_object* in_all(const t_name_record* record) noexcept { return record != nullptr ? record->in_all() : nullptr; }
  // A record of the table's own, handed out for reading, to be changed.
  static t_name_record* own(const t_name_record* record) noexcept { return const_cast<t_name_record*>(record); }

  t_groups groups_;
  // The two groups other than "all" found last: a creation asks for each of its few groups in
  // turn, object after object. Not a hash of all groups: with one own group per object a shutdown
  // asks for them in name order, which a tree's path shares from one to the next and a hash's
  // slots do not.
  t_group* recent_[2] = {nullptr, nullptr};
  t_group* all_ = nullptr;  // the group "all" while it exists: the most searched group
  // For every name that some group holds an entry under, which object each of them holds: "all"
  // finds its entries here, and an object leaving "all" finds the other groups that hold its name.
  h_record_index records_;
  uint64_t filing_changes_ = 0;
};

// When visit filed or unfiled anything, the next member is found again by its key, so that
// removing other members or the group itself does not derail the walk; otherwise the entry noted
// before stands.
template <class visitor>
void h_group_table::each_member(const std::string& group_name, visitor&& visit) {
  const t_group* target = group_named(group_name);
  if (target == nullptr) return;
  const t_member_list* members = &target->members_;
  auto member = members->first();
  if (members->at_end(member)) return;
  std::string key(members->at(member)->view());
  std::string next_key;
  for (;;) {
    const auto next = members->next(member);
    const bool last = members->at_end(next);
    if (!last) next_key.assign(members->at(next)->view());
    const uint64_t changes = filing_changes_;
    const t_name_record* const record = members->at(member);
    visit(target->object_of(record), std::string_view(key), record);
    if (last) return;
    key.swap(next_key);
    if (filing_changes_ == changes) {
      member = next;
      continue;
    }
    if ((target = group_named(group_name)) == nullptr) return;
    members = &target->members_;
    member = members->lower_bound(key);
    if (members->at_end(member)) return;
    key.assign(members->at(member)->view());
  }
}
