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
  t_record_index() = default;
  t_record_index(const t_record_index&) = delete;
  t_record_index& operator=(const t_record_index&) = delete;
  ~t_record_index() { clear(); }

  t_name_record* find(std::string_view name) const noexcept;
  // The record of name, made without holders when there is none.
  t_name_record* obtain(std::string_view name);
  // Frees record, and takes it out of the index, when no group holds its name any more.
  void release_if_unused(t_name_record* record) noexcept;
  // Frees every record.
  void clear() noexcept;
  size_t size() const noexcept { return used_; }

private:
  struct t_slot {
    uint64_t hash = 0;  // 0: empty
    t_name_record* record = nullptr;
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
};
