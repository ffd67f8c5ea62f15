/*
 * Keeps the holders of one name in three layouts, chosen by their number: up to two inside the
 * record, three to eight in a heap array, nine or more in that array with a hash index beside it.
 * inline_ and heap_ share storage and count_ alone tells which is live, so it is tested before
 * either is touched. The index stores places in the array, so adding and removing have to change
 * both together.
 */
#include "objman/name_record.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "objman/open_table.h"

// 48 bytes on 64-bit targets: a record of a 22-character name fits an 80-byte heap chunk.
static_assert(sizeof(t_name_record) == 8 + 5 * sizeof(void*), "a record is its header and two holders");

t_name_record* t_name_record::make(std::string_view text) {
  // size_ has 32 bits, so a longer text is refused rather than cut.
  if (text.size() > UINT32_MAX) throw std::bad_alloc();
  void* const place = ::operator new(sizeof(t_name_record) + text.size());
  auto* const record = new (place) t_name_record(text.size());
  if (!text.empty()) std::memcpy(static_cast<char*>(place) + sizeof(t_name_record), text.data(), text.size());
  return record;
}

void t_name_record::destroy(t_name_record* record) noexcept {
  // The destructor is defaulted and frees no heap array, so this has to come first.
  record->clear_holders();
  record->~t_name_record();
  ::operator delete(record);
}

namespace {

size_t group_home(const t_group* group, size_t mask) noexcept {
  // Aligned pointers differ little in their lowest bits; the product spreads their differences
  // upward, and the shift brings high bits down to the mask.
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
  // Going from eight to nine with capacity 8 makes an array of 16 and an index of 32 slots. After
  // a drop back to eight the capacity is still 16, so the next addition makes only the index.
  if (count_ == 2 || count_ == heap_.capacity || (indexed && count_ == list_limit)) {
    // Everything new is made before anything moves, so that a failure leaves the record as it was.
    const size_t capacity = count_ == 2 ? 4 : count_ == heap_.capacity ? heap_.capacity * 2 : heap_.capacity;
    std::unique_ptr<t_holder[]> grown(count_ == 2 || capacity != heap_.capacity ? new t_holder[capacity] : nullptr);
    std::unique_ptr<uint32_t[]> slots(indexed ? new uint32_t[2 * capacity] : nullptr);
    if (grown) {
      const t_holder* const held = data();
      std::copy(held, held + count_, grown.get());
      if (count_ > 2) delete[] heap_.data;
      // This overwrites inline_, so two holders kept there must have been copied out by now.
      heap_.data = grown.release();
      heap_.capacity = capacity;
    }
    if (slots) {
      // At exactly eight holders heap_.index is unset or already deleted.
      if (count_ > list_limit) delete[] heap_.index;
      build_index(slots.release());
    }
  }
  heap_.data[count_] = {group, object};
  // Places count from 1, leaving 0 for empty: the ninth holder, in data[8], is entered as 9.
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
    // Runs before data changes, because each slot's home is read through the place it stores.
    open_table::close_gap(slots, 2 * heap_.capacity, hole, [](uint32_t slot) { return slot == 0; },
              [this](uint32_t slot) { return group_home(heap_.data[slot - 1].group, ~size_t{0}); });
    // The last holder takes the place that came free.
    const uint32_t last = count_;
    if (place != last) {
      heap_.data[place - 1] = heap_.data[last - 1];
      // The old copy at last - 1 still names the group, so the search finds the slot storing last.
      // With ten holders and place 3, data[9] goes to data[2] and the slot that held 10 now holds
      // 3.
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
    // Writing here destroys heap_.data, hence the pointer saved above.
    inline_[0] = heap[0];
    inline_[1] = heap[1];
    delete[] heap;
  }
  --count_;
}

void t_name_record::clear_holders() noexcept {
  // count_ still tells what is owned, so it is zeroed only after both deletes.
  if (count_ > list_limit) delete[] heap_.index;
  if (count_ > 2) delete[] heap_.data;
  count_ = 0;
  inline_[0] = inline_[1] = t_holder{};
}
