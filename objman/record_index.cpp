#include "objman/record_index.h"

#include <algorithm>
#include <functional>
#include <utility>

#include "objman/name_key.h"
#include "objman/open_table.h"

using open_table::close_gap;
using open_table::grow_table;
using open_table::probe;

void h_record_index::t_absent_name::reserve(size_t size) {
  if (fits(size)) return;
  std::unique_ptr<char[]> room(new char[size]);
  heap_ = std::move(room);
  capacity_ = size;
  size_ = 0;
}

size_t h_record_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.record->view(); });
}

const t_name_record* h_record_index::find(std::string_view name) const noexcept {
  ++lookups_;
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(name, name_hash(name))].record;
}

t_name_record* h_record_index::find(std::string_view name) noexcept {
  const uint64_t tail = tail_of(name);
  t_name_record* record = nullptr;
  if (answers(name, tail, record)) return record;
  ++lookups_;
  if (slots_.empty()) {
    keep_absent(name, tail, 0, 0);
    return nullptr;
  }
  const uint64_t hash = name_hash(name);
  const size_t at = slot_of(name, hash);
  record = slots_[at].record;
  if (record != nullptr) {
    keep(record, name.size(), tail);
  } else {
    keep_absent(name, tail, hash, at);
  }
  return record;
}

void h_record_index::keep_absent(std::string_view name, uint64_t tail, uint64_t hash, size_t slot) noexcept {
  last_.record = nullptr;
  last_.absent_set = false;
  if (!last_.absent.fits(name.size())) {
    try {
      last_.absent.reserve(name.size());
    } catch (...) {
      return;  // not kept: the next lookup of the name searches
    }
  }
  last_.absent.put(name);
  last_.size = name.size();
  last_.tail = tail;
  last_.absent_set = true;
  last_.hash = hash;
  last_.slot = slot;
  last_.made = made_;
  last_.freed = freed_;
  last_.moved = moved_;
}

void h_record_index::remember(const t_name_record* record) noexcept {
  // The index owns its records: what it handed out for reading is its own to change.
  const std::string_view name = record->view();
  keep(const_cast<t_name_record*>(record), name.size(), tail_of(name));
}

t_name_record* h_record_index::make_at(size_t at, std::string_view name, uint64_t hash) {
  slots_[at] = {hash, t_name_record::make(name)};
  ++used_;
  ++made_;
  return slots_[at].record;
}

t_name_record* h_record_index::obtain(std::string_view name) {
  // Room for a record freed later to leave its name as found absent, which cannot fail.
  if (!last_.absent.fits(name.size())) last_.absent.reserve(name.size());
  t_name_record* record = nullptr;
  const uint64_t tail = tail_of(name);
  const bool answered = answers(name, tail, record);
  if (answered && record != nullptr) return record;
  if (answered && last_.hash != 0 && last_.freed == freed_) {
    // Absent, and its slot still the empty one it would go to, unless the table grows first.
    size_t at = last_.slot;
    if ((used_ + 1) * 2 > slots_.size()) grow();
    if (last_.moved != moved_) {
      const size_t mask = slots_.size() - 1;
      for (at = static_cast<size_t>(last_.hash) & mask; slots_[at].hash != 0;) at = (at + 1) & mask;
    }
    record = make_at(at, name, last_.hash);
    keep(record, name.size(), tail);
    return record;
  }
  ++lookups_;
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(name);
  const size_t at = slot_of(name, hash);
  record = slots_[at].hash != 0 ? slots_[at].record : make_at(at, name, hash);
  keep(record, name.size(), tail);
  return record;
}

void h_record_index::release_if_unused(t_name_record* record) noexcept {
  if (!record->unused()) return;
  const std::string_view name = record->view();
  const uint64_t hash = name_hash(name);
  const size_t mask = slots_.size() - 1;
  size_t hole = static_cast<size_t>(hash) & mask;
  while (slots_[hole].record != record) hole = (hole + 1) & mask;
  slots_[hole] = t_slot{};
  // The last lookup's record leaves its name found absent.
  if (last_.record == record) keep_absent(name, last_.tail, 0, 0);
  --used_;
  close_gap(slots_, hole);
  // Records that come free in the order of their addresses (names filed in ascending order) are
  // freed at once: holding them would only touch them again at the end. From the first that comes
  // before the one freed last, they wait.
  if (holding_ && held_.size() < held_.capacity() &&
      (!held_.empty() || reinterpret_cast<uintptr_t>(record) < reinterpret_cast<uintptr_t>(last_freed_))) {
    held_.push_back(record);
  } else {
    t_name_record::destroy(record);
  }
  ++freed_;
  last_freed_ = record;
}

void h_record_index::hold_frees(size_t expected) noexcept {
  try {
    held_.reserve(expected);
    holding_ = true;
  } catch (...) {
    // Freed one by one, then.
  }
}

void h_record_index::clear() noexcept {
  std::sort(held_.begin(), held_.end(), std::less<>());
  for (t_name_record* const record : held_) t_name_record::destroy(record);
  held_ = {};
  holding_ = false;
  for (const t_slot& slot : slots_)
    if (slot.hash != 0) t_name_record::destroy(slot.record);
  if (used_ != 0) {
    ++freed_;
    last_freed_ = nullptr;
  }
  slots_.clear();
  used_ = 0;
  ++moved_;
  last_.record = nullptr;
  last_.absent_set = false;
}

void h_record_index::grow() {
  grow_table(slots_);
  ++moved_;
}
