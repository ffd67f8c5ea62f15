#include "objman/record_index.h"

#include <algorithm>
#include <functional>

#include "objman/name_key.h"
#include "objman/open_table.h"

using open_table::close_gap;
using open_table::grow_table;
using open_table::probe;

size_t t_record_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.record->view(); });
}

t_name_record* t_record_index::find(std::string_view name) const noexcept {
  ++lookups_;
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(name, name_hash(name))].record;
}

bool t_record_index::answers(const t_hint& hint, std::string_view name, t_name_record*& record) const noexcept {
  if (!hint.set) return false;
  if (hint.record == nullptr) {
    record = nullptr;
    return hint.made == made_ && same_name(hint.name, name);
  }
  if (hint.freed == freed_) {
    record = hint.record;
    return same_name(record->view(), name);
  }
  // Freed since, but nothing made: when the one record freed was this one, the name is absent.
  record = nullptr;
  return hint.named && hint.freed + 1 == freed_ && last_freed_ == hint.record && hint.made == made_ &&
         same_name(hint.name, name);
}

void t_record_index::keep(t_hint& hint, std::string_view name, t_name_record* record, uint64_t hash,
                          size_t slot) const noexcept {
  hint.record = record;
  hint.name = record == nullptr ? name : std::string_view();
  hint.named = false;
  hint.hash = hash;
  hint.slot = slot;
  hint.made = made_;
  hint.freed = freed_;
  hint.moved = moved_;
  hint.set = true;
}

t_name_record* t_record_index::find(std::string_view name, t_hint& hint) const noexcept {
  t_name_record* record = nullptr;
  if (answers(hint, name, record)) return record;
  ++lookups_;
  const uint64_t hash = name_hash(name);
  if (slots_.empty()) {
    keep(hint, name, nullptr, hash, 0);
    return nullptr;
  }
  const size_t at = slot_of(name, hash);
  keep(hint, name, slots_[at].record, hash, at);
  return slots_[at].record;
}

t_name_record* t_record_index::make_at(size_t at, std::string_view name, uint64_t hash) {
  slots_[at] = {hash, t_name_record::make(name)};
  ++used_;
  ++made_;
  return slots_[at].record;
}

t_name_record* t_record_index::obtain(std::string_view name) {
  ++lookups_;
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(name);
  const size_t at = slot_of(name, hash);
  if (slots_[at].hash != 0) return slots_[at].record;
  return make_at(at, name, hash);
}

t_name_record* t_record_index::obtain(std::string_view name, t_hint& hint) {
  t_name_record* record = nullptr;
  if (!answers(hint, name, record) || (record == nullptr && (hint.hash == 0 || hint.freed != freed_))) {
    record = obtain(name);
    keep(hint, name, record, 0, 0);
    return record;
  }
  if (record != nullptr) return record;
  // Absent, and its slot still the empty one it would go to, unless the table grows first.
  size_t at = hint.slot;
  if ((used_ + 1) * 2 > slots_.size()) grow();
  if (hint.moved != moved_) {
    const size_t mask = slots_.size() - 1;
    for (at = static_cast<size_t>(hint.hash) & mask; slots_[at].hash != 0;) at = (at + 1) & mask;
  }
  record = make_at(at, name, hint.hash);
  keep(hint, name, record, 0, 0);
  return record;
}

t_record_index::t_hint t_record_index::hint_of(t_name_record* record) const noexcept {
  t_hint hint;
  keep(hint, {}, record, 0, 0);
  return hint;
}

t_record_index::t_hint t_record_index::hint_of(t_name_record* record, std::string_view name) const noexcept {
  t_hint hint = hint_of(record);
  hint.name = name;
  hint.named = true;
  return hint;
}

void t_record_index::release_if_unused(t_name_record* record) noexcept {
  if (!record->unused()) return;
  const std::string_view name = record->view();
  const uint64_t hash = name_hash(name);
  const size_t mask = slots_.size() - 1;
  size_t hole = static_cast<size_t>(hash) & mask;
  while (slots_[hole].record != record) hole = (hole + 1) & mask;
  slots_[hole] = t_slot{};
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

void t_record_index::hold_frees(size_t expected) noexcept {
  try {
    held_.reserve(expected);
    holding_ = true;
  } catch (...) {
    // Freed one by one, then.
  }
}

void t_record_index::clear() noexcept {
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
}

void t_record_index::grow() {
  grow_table(slots_);
  ++moved_;
}
