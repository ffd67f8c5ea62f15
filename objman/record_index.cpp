#include "objman/record_index.h"

#include "objman/open_table.h"

using open_table::close_gap;
using open_table::grow_table;
using open_table::probe;

size_t t_record_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.record->view(); });
}

t_name_record* t_record_index::find(std::string_view name) const noexcept {
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(name, name_hash(name))].record;
}

t_name_record* t_record_index::obtain(std::string_view name) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(name);
  t_slot& slot = slots_[slot_of(name, hash)];
  if (slot.hash != 0) return slot.record;
  slot = {hash, t_name_record::make(name)};
  ++used_;
  return slot.record;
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
  t_name_record::destroy(record);
}

void t_record_index::clear() noexcept {
  for (const t_slot& slot : slots_)
    if (slot.hash != 0) t_name_record::destroy(slot.record);
  slots_.clear();
  used_ = 0;
}

void t_record_index::grow() { grow_table(slots_); }
