// Hash indexes of names, each open addressing in one flat array: a lookup costs the slot and the
// key's characters, not a chain of nodes. t_name_index maps names to objects; its keys are views
// of strings that the caller keeps alive while they are in the index. t_entry_index finds the
// entries of the most searched group ("all") by their keys. t_holders_index lists, for a name,
// the groups that hold an entry under it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "objman/name_key.h"

class h_object;
struct t_group;

// The name hash the indexes share; never 0.
uint64_t name_hash(std::string_view name) noexcept;

class t_name_index {
public:
  h_object* find(std::string_view name) const noexcept;
  // Adds or replaces the entry of name.
  void set(std::string_view name, h_object* object);
  // Adds or replaces the entry of name; what it held before, or null.
  h_object* exchange(std::string_view name, h_object* object);
  void erase(std::string_view name) noexcept;
  void clear() noexcept;
  size_t size() const noexcept { return used_; }

private:
  struct t_slot {
    uint64_t hash = 0;  // 0: empty; hashes are made nonzero
    std::string_view name;
    h_object* object = nullptr;
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
};

// Pointers to the entries of one ordered group map, by the entries' keys: 16 bytes a slot, the key
// read from the entry itself. An entry must stay in the map while it is in the index.
class t_entry_index {
public:
  using t_entry = std::pair<const t_name_key, h_object*>;

  h_object* find(std::string_view name) const noexcept;
  // Adds the entry, or puts it in place of the one with the same key.
  void set(const t_entry* entry);
  void erase(std::string_view name) noexcept;
  void clear() noexcept;
  size_t size() const noexcept { return used_; }

private:
  struct t_slot {
    uint64_t hash = 0;  // 0: empty
    const t_entry* entry = nullptr;
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
};

// For each name, the groups (other than "all") that hold an entry under it, and for the first two
// of them that entry itself, so that finding a name in one of its groups costs one probe here. A
// name's first two groups stay in its slot, so filing an object in two groups allocates nothing
// here beyond the table's amortised growth. The key is read from the first group's entry. Every
// key given to this index, or returned to it, is the key of an entry of a group's members.
class t_holders_index {
public:
  using t_entry = t_entry_index::t_entry;

  // A name's holders as the index keeps them; valid until the index changes.
  struct t_held {
    std::span<t_group* const> groups;  // in the order they took the name; empty when none does
    // entries[i] is the entry of groups[i]; null when more than two groups hold the name and the
    // index keeps no entry for the later ones.
    const t_entry* const* entries;
  };

  t_holders_index() = default;
  t_holders_index(const t_holders_index&) = delete;
  t_holders_index& operator=(const t_holders_index&) = delete;
  ~t_holders_index() { clear(); }

  // The groups that hold name, in the order they took it; empty when none does. Valid until the
  // index changes.
  std::span<t_group* const> find(std::string_view name) const noexcept { return held(name).groups; }
  t_held held(std::string_view name) const noexcept;
  // group has just filed a new entry whose key is key.
  void add(const t_name_key& key, t_group* group);
  // group is about to drop its entry whose key is key; other_key finds the key of the same name
  // in another group that holds it.
  template <class find_key>
  void remove(const t_name_key& key, t_group* group, find_key&& other_key);
  // Takes name out of the index at once, then calls visit with each group that held it; their
  // entries are the caller's to drop.
  template <class visitor>
  void take(std::string_view name, visitor&& visit);
  void clear() noexcept;
  bool empty() const noexcept { return used_ == 0; }

private:
  // A group entry's key is the entry's first member: the one leads to the other.
  static const t_entry* entry_of(const t_name_key& key) noexcept { return reinterpret_cast<const t_entry*>(&key); }

  struct t_heap {
    t_group** groups;
    uint32_t capacity;
  };
  // As large as a slot that kept a key pointer and no entries: the hash is kept in 32 bits.
  struct t_slot {
    uint32_t hash = 0;  // 0: empty; hashes are made nonzero
    uint32_t size = 0;
    union {
      t_group* inline_[2];  // while at most two groups hold the name
      t_heap heap_;         // while more do
    };
    const t_entry* entries[2] = {nullptr, nullptr};  // the entries of the first two groups
    t_slot() : inline_{nullptr, nullptr} {}
    t_group** groups() noexcept { return size > 2 ? heap_.groups : inline_; }
    t_group* const* groups() const noexcept { return size > 2 ? heap_.groups : inline_; }
  };
  static uint32_t slot_hash(std::string_view name) noexcept;
  size_t slot_of(std::string_view name, uint32_t hash) const noexcept;
  // The slot of name, or null.
  t_slot* slot_named(std::string_view name) noexcept;
  // Empties the slot and closes the gap; what its groups held on the heap is the caller's.
  void erase_slot(size_t hole) noexcept;
  void grow();

  std::vector<t_slot> slots_;  // a power of two in size, at most half full
  size_t used_ = 0;
};

template <class find_key>
void t_holders_index::remove(const t_name_key& key, t_group* group, find_key&& other_key) {
  t_slot* slot = slot_named(key);
  if (slot == nullptr) return;
  t_group** groups = slot->groups();
  uint32_t removed = 0;
  while (removed < slot->size && groups[removed] != group) ++removed;
  if (removed == slot->size) return;
  for (uint32_t at = removed; at + 1 < slot->size; ++at) groups[at] = groups[at + 1];
  if (slot->size == 3) {
    // Back in place: two groups fit the slot.
    t_group** const heap = slot->heap_.groups;
    slot->inline_[0] = heap[0];
    slot->inline_[1] = heap[1];
    delete[] heap;
  }
  --slot->size;
  if (slot->size == 0) {
    erase_slot(static_cast<size_t>(slot - slots_.data()));
    return;
  }
  // The entries follow their groups; a group that moves up into second place lends its own.
  if (removed == 0) slot->entries[0] = slot->entries[1];
  if (removed <= 1) slot->entries[1] = slot->size >= 2 ? entry_of(*other_key(slot->groups()[1])) : nullptr;
}

template <class visitor>
void t_holders_index::take(std::string_view name, visitor&& visit) {
  t_slot* slot = slot_named(name);
  if (slot == nullptr) return;
  const t_slot held = *slot;
  erase_slot(static_cast<size_t>(slot - slots_.data()));
  struct release_guard {
    const t_slot& held;
    ~release_guard() {
      if (held.size > 2) delete[] held.heap_.groups;
    }
  } guard{held};
  for (uint32_t i = 0; i < held.size; ++i) visit(held.groups()[i]);
}
