// The index that owns one t_name_record for every name that some group holds an entry under, and
// finds it by that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "objman/name_key.h"
#include "objman/name_record.h"

// The records of all names that groups hold, by hash of their text: 16 bytes a slot, the text read
// from the record. It owns the records and frees each one once no group holds its name.
//
// It keeps what its last lookup found, so that the later steps of one creation or removal, which
// ask for the same name again, need no lookup of their own while the index has not changed in a
// way that matters: a record found stands until it is freed (it then leaves its name found absent),
// a name found absent stays so until a record is made, and the empty slot it would go to stays its
// place until anything is made, freed or moved. A lookup through a const index keeps nothing: a
// search for names one after another would pay for keeping each and gain nothing.
class h_record_index {
public:
  h_record_index() = default;
  h_record_index(const h_record_index&) = delete;
  h_record_index& operator=(const h_record_index&) = delete;
  ~h_record_index() { clear(); }

  t_name_record* find(std::string_view name) noexcept;
  const t_name_record* find(std::string_view name) const noexcept;
  // The record of name, made without holders when there is none.
  t_name_record* obtain(std::string_view name);
  // The next lookups of record's name, which is in the index, are answered without a search.
  void remember(const t_name_record* record) noexcept;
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
  // Lookups by name so far (find and obtain not answered from the last lookup).
  uint64_t lookups() const noexcept { return lookups_; }

private:
  struct t_slot {
    uint64_t hash = 0;  // 0: empty
    t_name_record* record = nullptr;
  };
  // What the last lookup found, for the next: a record, or a name found absent (its own copy) and
  // where it would go.
  // A copy of the name found absent: in place while it is short, else in room that grows to the
  // longest name kept so far.
  class t_absent_name {
  public:
    std::string_view view() const noexcept { return {heap_ != nullptr ? heap_.get() : inline_, size_}; }
    bool fits(size_t size) const noexcept { return size <= capacity_; }
    // Room for size bytes; throws std::bad_alloc without it.
    void reserve(size_t size);
    // Takes name, which fits.
    void put(std::string_view name) noexcept {
      std::memcpy(heap_ != nullptr ? heap_.get() : inline_, name.data(), name.size());
      size_ = name.size();
    }

  private:
    static constexpr size_t inline_capacity = 40;
    char inline_[inline_capacity];
    std::unique_ptr<char[]> heap_;
    size_t capacity_ = inline_capacity;
    size_t size_ = 0;
  };
  struct t_last {
    // The size and the last eight bytes (or fewer) of the name kept: most names asked for next
    // are told apart by these without reading a record.
    size_t size = 0;
    uint64_t tail = 0;
    t_name_record* record = nullptr;  // the record found or made; null: none, or absent set
    t_absent_name absent;             // the name found absent, while absent_set
    bool absent_set = false;
    uint64_t hash = 0;                // of the absent name; 0 when its slot is not known
    size_t slot = 0;                  // the absent name's empty slot
    uint64_t made = 0, freed = 0, moved = 0;
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
  static uint64_t tail_of(std::string_view name) noexcept {
    uint64_t tail = 0;
    if (name.size() >= 8) {
      std::memcpy(&tail, name.data() + name.size() - 8, 8);
    } else {
      for (const char c : name) tail = tail << 8 | static_cast<unsigned char>(c);
    }
    return tail;
  }
  // What the last lookup says of name, whose tail_of is tail: true, with record set, when it
  // still holds.
  bool answers(std::string_view name, uint64_t tail, t_name_record*& record) const noexcept {
    if (name.size() != last_.size || tail != last_.tail) return false;
    record = last_.record;
    if (record != nullptr) return same_name(record->view(), name);
    return last_.absent_set && last_.made == made_ && same_name(last_.absent.view(), name);
  }
  // Keeps record, whose name's size and tail_of are given.
  void keep(t_name_record* record, size_t size, uint64_t tail) noexcept {
    last_.size = size;
    last_.tail = tail;
    last_.record = record;
    last_.absent_set = false;
  }
  // Keeps name, whose tail_of is tail, as found absent, its empty slot at (hash 0: not known);
  // without memory for its copy it is not kept.
  void keep_absent(std::string_view name, uint64_t tail, uint64_t hash, size_t slot) noexcept;
  // Makes the record of name, absent, in the empty slot at; slots_ has room for it.
  t_name_record* make_at(size_t at, std::string_view name, uint64_t hash);
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
  mutable uint64_t lookups_ = 0;
  uint64_t made_ = 0, freed_ = 0, moved_ = 0;  // records made and freed, and growths
  const t_name_record* last_freed_ = nullptr;  // compared, never read
  t_last last_;
  std::vector<t_name_record*> held_;           // out of the index, to be freed; never grows
  bool holding_ = false;
};
