/*
 * Maps names to object pointers in one flat table, using the open_table templates to find slots
 * and keeping used_ in step with the slots filled.
 */
#include "objman/name_index.h"

using open_table::erase_named;
using open_table::grow_table;
using open_table::probe;

size_t t_name_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.name; });
}

h_object* t_name_index::find(std::string_view name) const noexcept {
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(name, name_hash(name))].object;
}

void t_name_index::set(std::string_view name, h_object* object) { exchange(name, object); }

h_object* t_name_index::exchange(std::string_view name, h_object* object) {
  // At 8 used of 16 slots, (8 + 1) * 2 = 18 grows the table, even to replace an entry.
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(name);
  t_slot& slot = slots_[slot_of(name, hash)];
  if (slot.hash == 0) ++used_;
  h_object* const before = slot.object;
  // The key view is replaced too, so the new name's string must now stay alive.
  slot = {hash, name, object};
  return before;
}

void t_name_index::erase(std::string_view name) noexcept {
  if (erase_named(slots_, name, [](const t_slot& slot) { return slot.name; })) --used_;
}

void t_name_index::clear() noexcept {
  slots_.clear();
  used_ = 0;
}

void t_name_index::grow() { grow_table(slots_); }
