#include "objman/name_index.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <utility>

namespace {

uint64_t mix(uint64_t value) noexcept {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  return value;
}

// The last step needs the full avalanche: names that differ only in a few digits at the end
// otherwise land in long runs of neighbouring slots (four probes a lookup on average at 10^5).
uint64_t finish(uint64_t value) noexcept {
  value = mix(value) * 0xc4ceb9fe1a85ec53ull;
  return value ^ (value >> 33);
}

// Moves back every later entry of the run after the hole whose home lies at or before it.
template <class slot_type>
void close_gap(std::vector<slot_type>& slots, size_t hole) noexcept {
  const size_t mask = slots.size() - 1;
  for (size_t i = (hole + 1) & mask; slots[i].hash != 0; i = (i + 1) & mask) {
    const size_t home = static_cast<size_t>(slots[i].hash) & mask;
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    slots[hole] = std::exchange(slots[i], slot_type{});
    hole = i;
  }
}

// A table twice the size (16 at first) with every entry of the old one in its new place.
template <class slot_type>
void grow_table(std::vector<slot_type>& slots) {
  std::vector<slot_type> old = std::move(slots);
  slots.assign(old.empty() ? 16 : old.size() * 2, slot_type{});
  const size_t mask = slots.size() - 1;
  for (const slot_type& slot : old) {
    if (slot.hash == 0) continue;
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (slots[i].hash != 0) i = (i + 1) & mask;
    slots[i] = slot;
  }
}

// The slot that holds name, or the empty slot where it would go; key reads a full slot's key.
template <class slot_type, class key_of>
size_t probe(const std::vector<slot_type>& slots, std::string_view name, uint64_t hash, key_of key) noexcept {
  const size_t mask = slots.size() - 1;
  for (size_t i = static_cast<size_t>(hash) & mask;; i = (i + 1) & mask) {
    const slot_type& slot = slots[i];
    if (slot.hash == 0 || (slot.hash == hash && key(slot) == name)) return i;
  }
}

// Empties the slot of name, when there is one, and closes the gap; whether there was.
template <class slot_type, class key_of>
bool erase_named(std::vector<slot_type>& slots, std::string_view name, key_of key) noexcept {
  if (slots.empty()) return false;
  const size_t hole = probe(slots, name, name_hash(name), key);
  if (slots[hole].hash == 0) return false;
  slots[hole] = slot_type{};
  close_gap(slots, hole);
  return true;
}

}  // namespace

// Eight bytes at a time (names are tens of bytes long), with the top bit set so that no hash is 0.
uint64_t name_hash(std::string_view name) noexcept {
  uint64_t hash = 0x9e3779b97f4a7c15ull ^ name.size();
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    hash = mix(hash ^ word) * 0x9e3779b97f4a7c15ull;
  }
  // The last eight bytes, overlapping the words above, in one load; a short name bytewise.
  uint64_t tail = 0;
  if (name.size() >= 8) {
    if (at != name.size()) std::memcpy(&tail, name.data() + name.size() - 8, 8);
  } else {
    for (size_t i = 0; i < name.size(); ++i) tail |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return finish(hash ^ tail) | (1ull << 63);
}

// ---- t_name_index -------------------------------------------------------------------------------

size_t t_name_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.name; });
}

h_object* t_name_index::find(std::string_view name) const noexcept {
  if (slots_.empty()) return nullptr;
  return slots_[slot_of(name, name_hash(name))].object;
}

void t_name_index::set(std::string_view name, h_object* object) { exchange(name, object); }

h_object* t_name_index::exchange(std::string_view name, h_object* object) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const uint64_t hash = name_hash(name);
  t_slot& slot = slots_[slot_of(name, hash)];
  if (slot.hash == 0) ++used_;
  h_object* const before = slot.object;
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

// ---- t_entry_index ------------------------------------------------------------------------------

size_t t_entry_index::slot_of(std::string_view name, uint64_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.entry->first.view(); });
}

h_object* t_entry_index::find(std::string_view name) const noexcept {
  if (slots_.empty()) return nullptr;
  const t_slot& slot = slots_[slot_of(name, name_hash(name))];
  return slot.hash == 0 ? nullptr : slot.entry->second;
}

void t_entry_index::set(const t_entry* entry) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::string_view name = entry->first.view();
  const uint64_t hash = name_hash(name);
  t_slot& slot = slots_[slot_of(name, hash)];
  if (slot.hash == 0) ++used_;
  slot = {hash, entry};
}

void t_entry_index::erase(std::string_view name) noexcept {
  if (erase_named(slots_, name, [](const t_slot& slot) { return slot.entry->first.view(); })) --used_;
}

void t_entry_index::clear() noexcept {
  slots_.clear();
  used_ = 0;
}

void t_entry_index::grow() { grow_table(slots_); }

// ---- t_holders_index ----------------------------------------------------------------------------

static_assert(std::is_standard_layout_v<t_holders_index::t_entry> && offsetof(t_holders_index::t_entry, first) == 0,
              "a group entry must be reachable from its key");

// The low half of the name hash, with its top bit set so that no hash is 0; a table indexes by the
// low bits, as the others do.
uint32_t t_holders_index::slot_hash(std::string_view name) noexcept {
  return static_cast<uint32_t>(name_hash(name)) | 0x80000000u;
}

size_t t_holders_index::slot_of(std::string_view name, uint32_t hash) const noexcept {
  return probe(slots_, name, hash, [](const t_slot& slot) { return slot.entries[0]->first.view(); });
}

t_holders_index::t_slot* t_holders_index::slot_named(std::string_view name) noexcept {
  if (slots_.empty()) return nullptr;
  t_slot& slot = slots_[slot_of(name, slot_hash(name))];
  return slot.hash == 0 ? nullptr : &slot;
}

t_holders_index::t_held t_holders_index::held(std::string_view name) const noexcept {
  static constexpr const t_entry* none[2] = {nullptr, nullptr};
  if (slots_.empty()) return {{}, none};
  const t_slot& slot = slots_[slot_of(name, slot_hash(name))];
  if (slot.hash == 0) return {{}, none};
  return {{slot.groups(), slot.size}, slot.size > 2 ? nullptr : slot.entries};
}

void t_holders_index::add(const t_name_key& key, t_group* group) {
  if ((used_ + 1) * 2 > slots_.size()) grow();
  const std::string_view name = key.view();
  const uint32_t hash = slot_hash(name);
  t_slot& slot = slots_[slot_of(name, hash)];
  if (slot.size < 2) {
    // In place: a new slot allocates nothing, so nothing can leave it half made.
    if (slot.hash == 0) {
      slot.hash = hash;
      ++used_;
    }
    slot.inline_[slot.size] = group;
    slot.entries[slot.size] = entry_of(key);
  } else if (slot.size == 2) {
    t_group** const heap = new t_group*[4];
    heap[0] = slot.inline_[0];
    heap[1] = slot.inline_[1];
    heap[2] = group;
    slot.heap_ = {heap, 4};
  } else {
    if (slot.size == slot.heap_.capacity) {
      const uint32_t capacity = slot.heap_.capacity * 2;
      t_group** const grown = new t_group*[capacity];
      std::copy(slot.heap_.groups, slot.heap_.groups + slot.size, grown);
      delete[] slot.heap_.groups;
      slot.heap_ = {grown, capacity};
    }
    slot.heap_.groups[slot.size] = group;
  }
  ++slot.size;
}

void t_holders_index::erase_slot(size_t hole) noexcept {
  slots_[hole] = t_slot{};
  --used_;
  close_gap(slots_, hole);
}

void t_holders_index::clear() noexcept {
  for (t_slot& slot : slots_)
    if (slot.hash != 0 && slot.size > 2) delete[] slot.heap_.groups;
  slots_.clear();
  used_ = 0;
}

void t_holders_index::grow() { grow_table(slots_); }
