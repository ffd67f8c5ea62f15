// The open addressing that the name indexes share: one flat array of slots, a power of two in
// size and at most half full, each slot empty (hash 0) or holding an entry at or after the slot its
// hash leads to. A lookup costs the slot and the key's characters, not a chain of nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

// The name hash the indexes share; never 0.
inline uint64_t name_hash(std::string_view name) noexcept;

namespace open_table {

inline uint64_t mix(uint64_t value) noexcept {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdull;
  value ^= value >> 33;
  return value;
}

// The last step needs the full avalanche: names that differ only in a few digits at the end
// otherwise land in long runs of neighbouring slots (four probes a lookup on average at 10^5).
inline uint64_t finish(uint64_t value) noexcept {
  value = mix(value) * 0xc4ceb9fe1a85ec53ull;
  return value ^ (value >> 33);
}

// Moves back every later entry of the run after the hole whose home lies at or before it, in a
// table of size slots (a power of two); a value-initialised slot is an empty one, and home_of
// gives a full slot's home before the mask.
template <class slot_type, class is_empty, class home_of>
void close_gap(slot_type* slots, size_t size, size_t hole, is_empty empty, home_of home_before_mask) noexcept {
  const size_t mask = size - 1;
  for (size_t i = (hole + 1) & mask; !empty(slots[i]); i = (i + 1) & mask) {
    const size_t home = home_before_mask(slots[i]) & mask;
    const bool stays = hole <= i ? (hole < home && home <= i) : (hole < home || home <= i);
    if (stays) continue;
    slots[hole] = std::exchange(slots[i], slot_type{});
    hole = i;
  }
}

template <class slot_type>
void close_gap(std::vector<slot_type>& slots, size_t hole) noexcept {
  const auto hash = [](const slot_type& slot) { return static_cast<size_t>(slot.hash); };
  close_gap(slots.data(), slots.size(), hole, [hash](const slot_type& slot) { return hash(slot) == 0; }, hash);
}

// A table twice the size (16 at first) with every entry of the old one in its new place. The new
// table is complete before it takes the old one's place, so a failure for memory leaves the old.
template <class slot_type>
void grow_table(std::vector<slot_type>& slots) {
  std::vector<slot_type> grown(slots.empty() ? 16 : slots.size() * 2, slot_type{});
  const size_t mask = grown.size() - 1;
  for (const slot_type& slot : slots) {
    if (slot.hash == 0) continue;
    size_t i = static_cast<size_t>(slot.hash) & mask;
    while (grown[i].hash != 0) i = (i + 1) & mask;
    grown[i] = slot;
  }
  slots.swap(grown);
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

}  // namespace open_table

// Inline: every lookup starts with it.
// Eight bytes at a time (names are tens of bytes long), with the top bit set so that no hash is 0.
inline uint64_t name_hash(std::string_view name) noexcept {
  uint64_t hash = 0x9e3779b97f4a7c15ull ^ name.size();
  size_t at = 0;
  for (; at + 8 <= name.size(); at += 8) {
    uint64_t word;
    std::memcpy(&word, name.data() + at, 8);
    hash = open_table::mix(hash ^ word) * 0x9e3779b97f4a7c15ull;
  }
  // The last eight bytes, overlapping the words above, in one load; a short name bytewise.
  uint64_t tail = 0;
  if (name.size() >= 8) {
    if (at != name.size()) std::memcpy(&tail, name.data() + name.size() - 8, 8);
  } else {
    for (size_t i = 0; i < name.size(); ++i) tail |= uint64_t{static_cast<unsigned char>(name[i])} << (8 * i);
  }
  return open_table::finish(hash ^ tail) | (1ull << 63);
}
