#include "objman/name_index.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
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

// ---- t_name_record ------------------------------------------------------------------------------

// 48 bytes on 64-bit targets: a record of a 22-character name fits an 80-byte heap chunk.
static_assert(sizeof(t_name_record) == 8 + 5 * sizeof(void*), "a record is its header and two holders");

t_name_record* t_name_record::make(std::string_view text) {
  if (text.size() > UINT32_MAX) throw std::bad_alloc();
  void* const place = ::operator new(sizeof(t_name_record) + text.size());
  auto* const record = new (place) t_name_record(text.size());
  if (!text.empty()) std::memcpy(static_cast<char*>(place) + sizeof(t_name_record), text.data(), text.size());
  return record;
}

void t_name_record::destroy(t_name_record* record) noexcept {
  record->clear_holders();
  record->~t_name_record();
  ::operator delete(record);
}

namespace {

size_t group_home(const t_group* group, size_t mask) noexcept {
  return static_cast<size_t>((reinterpret_cast<uintptr_t>(group) * 0x9e3779b97f4a7c15ull) >> 40) & mask;
}

}  // namespace

size_t t_name_record::index_slot(const t_group* group) const noexcept {
  const size_t mask = 2 * heap_.capacity - 1;
  size_t at = group_home(group, mask);
  while (heap_.index[at] != 0 && heap_.data[heap_.index[at] - 1].group != group) at = (at + 1) & mask;
  return at;
}

void t_name_record::build_index(uint32_t* slots) noexcept {
  const size_t mask = 2 * heap_.capacity - 1;
  std::fill(slots, slots + 2 * heap_.capacity, 0u);
  for (uint32_t i = 0; i < count_; ++i) {
    size_t at = group_home(heap_.data[i].group, mask);
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = i + 1;
  }
  heap_.index = slots;
}

h_object* t_name_record::held_by(const t_group* group) const noexcept {
  const t_holder* const found = const_cast<t_name_record*>(this)->holder_of(group);
  return found != nullptr ? found->object : nullptr;
}

t_name_record::t_holder* t_name_record::holder_of(const t_group* group) noexcept {
  if (count_ > list_limit) {
    const uint32_t place = heap_.index[index_slot(group)];
    return place != 0 ? &heap_.data[place - 1] : nullptr;
  }
  t_holder* const held = count_ > 2 ? heap_.data : inline_;
  for (uint32_t i = 0; i < count_; ++i)
    if (held[i].group == group) return &held[i];
  return nullptr;
}

void t_name_record::add_holder(t_group* group, h_object* object) {
  if (count_ < 2) {
    inline_[count_++] = {group, object};
    return;
  }
  const bool indexed = count_ + 1 > list_limit;
  if (count_ == 2 || count_ == heap_.capacity || (indexed && count_ == list_limit)) {
    // Everything new is made before anything moves, so that a failure leaves the record as it was.
    const size_t capacity = count_ == 2 ? 4 : count_ == heap_.capacity ? heap_.capacity * 2 : heap_.capacity;
    std::unique_ptr<t_holder[]> grown(count_ == 2 || capacity != heap_.capacity ? new t_holder[capacity] : nullptr);
    std::unique_ptr<uint32_t[]> slots(indexed ? new uint32_t[2 * capacity] : nullptr);
    if (grown) {
      const t_holder* const held = data();
      std::copy(held, held + count_, grown.get());
      if (count_ > 2) delete[] heap_.data;
      heap_.data = grown.release();
      heap_.capacity = capacity;
    }
    if (slots) {
      if (count_ > list_limit) delete[] heap_.index;
      build_index(slots.release());
    }
  }
  heap_.data[count_] = {group, object};
  if (indexed) heap_.index[index_slot(group)] = count_ + 1;
  ++count_;
}

void t_name_record::remove_holder(const t_group* group) noexcept {
  if (count_ > list_limit) {
    size_t hole = index_slot(group);
    const uint32_t place = heap_.index[hole];
    if (place == 0) return;
    uint32_t* const slots = heap_.index;
    slots[hole] = 0;
    close_gap(slots, 2 * heap_.capacity, hole, [](uint32_t slot) { return slot == 0; },
              [this](uint32_t slot) { return group_home(heap_.data[slot - 1].group, ~size_t{0}); });
    // The last holder takes the place that came free.
    const uint32_t last = count_;
    if (place != last) {
      heap_.data[place - 1] = heap_.data[last - 1];
      slots[index_slot(heap_.data[place - 1].group)] = place;
    }
    if (--count_ == list_limit) delete[] heap_.index;
    return;
  }
  t_holder* const held = count_ > 2 ? heap_.data : inline_;
  uint32_t at = 0;
  while (at < count_ && held[at].group != group) ++at;
  if (at == count_) return;
  for (; at + 1 < count_; ++at) held[at] = held[at + 1];
  if (count_ == 3) {
    // Back in place: two holders fit the record.
    t_holder* const heap = heap_.data;
    inline_[0] = heap[0];
    inline_[1] = heap[1];
    delete[] heap;
  }
  --count_;
}

void t_name_record::clear_holders() noexcept {
  if (count_ > list_limit) delete[] heap_.index;
  if (count_ > 2) delete[] heap_.data;
  count_ = 0;
  inline_[0] = inline_[1] = t_holder{};
}

// ---- t_record_index -----------------------------------------------------------------------------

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
