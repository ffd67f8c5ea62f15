// The index that owns one t_name_record for every name that some group holds an entry under, and
// finds it by that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "objman/name_record.h"

// The records of all names that groups hold, by hash of their text: 16 bytes a slot, the text read
// from the record. It owns the records and frees each one once no group holds its name.
class t_record_index {
public:
  // What one lookup found, carried through the later steps of the same creation or removal so
  // that they need no lookup of their own while the index has not changed in a way that matters:
  // a record found stands until a record is freed, a name found absent stays so until a record is
  // made, and the empty slot it would go to stays its place until anything is made, freed or
  // moved. A record found under a name the hint keeps leaves that name absent when it is the one
  // record freed since. The name kept must outlive every use of the hint.
  struct t_hint {
    t_name_record* record = nullptr;  // the record found, or null for a name found absent
    std::string_view name;            // the name found absent, or (when named) record's
    uint64_t hash = 0;                // of an absent name; 0 when its slot is not known
    size_t slot = 0;                  // an absent name's empty slot
    uint64_t made = 0, freed = 0, moved = 0;
    bool set = false;
    bool named = false;
  };

  t_record_index() = default;
  t_record_index(const t_record_index&) = delete;
  t_record_index& operator=(const t_record_index&) = delete;
  ~t_record_index() { clear(); }

  t_name_record* find(std::string_view name) const noexcept;
  // find, answered from hint when it still says, else looked up and kept in hint.
  t_name_record* find(std::string_view name, t_hint& hint) const noexcept;
  // The record of name, made without holders when there is none.
  t_name_record* obtain(std::string_view name);
  t_name_record* obtain(std::string_view name, t_hint& hint);
  // A hint of record, which is in the index; with name, a view of its text that outlives the hint.
  t_hint hint_of(t_name_record* record) const noexcept;
  t_hint hint_of(t_name_record* record, std::string_view name) const noexcept;
  // Frees record, and takes it out of the index, when no group holds its name any more.
  void release_if_unused(t_name_record* record) noexcept;
  // From now on until clear, records that come free wait to be freed together in the order of
  // their addresses, up to about expected of them (the rest are freed at once): records freed in
  // the order of their names come from all over the heap, which its allocator merges slowly.
  // While they come free in the order of their addresses already, they are freed at once.
  void hold_frees(size_t expected) noexcept;
  // Frees every record.
  void clear() noexcept;
  size_t size() const noexcept { return used_; }
  // Lookups by name so far (find and obtain not answered from a hint).
  uint64_t lookups() const noexcept { return lookups_; }

private:
  struct t_slot {
    uint64_t hash = 0;  // 0: empty
    t_name_record* record = nullptr;
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
  // What hint says of name: true with record set when it still holds.
  bool answers(const t_hint& hint, std::string_view name, t_name_record*& record) const noexcept;
  void keep(t_hint& hint, std::string_view name, t_name_record* record, uint64_t hash, size_t slot) const noexcept;
  // Makes the record of name, absent, in the empty slot at; slots_ has room for it.
  t_name_record* make_at(size_t at, std::string_view name, uint64_t hash);
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
  mutable uint64_t lookups_ = 0;
  uint64_t made_ = 0, freed_ = 0, moved_ = 0;  // records made and freed, and growths
  const t_name_record* last_freed_ = nullptr;  // compared, never read
  std::vector<t_name_record*> held_;           // out of the index, to be freed; never grows
  bool holding_ = false;
};
