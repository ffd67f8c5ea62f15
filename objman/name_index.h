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

// For each name, the groups (other than "all") that hold an entry under it. A name's first two
// groups stay in its slot, so filing an object in two groups allocates nothing here beyond the
// table's amortised growth. The key is read from one of those entries, which the caller names
// when it files and unfiles them.
class t_holders_index {
public:
  t_holders_index() = default;
  t_holders_index(const t_holders_index&) = delete;
  t_holders_index& operator=(const t_holders_index&) = delete;
  ~t_holders_index() { clear(); }

  // The groups that hold name, in the order they took it; empty when none does. Valid until the
  // index changes.
  std::span<t_group* const> find(std::string_view name) const noexcept;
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
  struct t_slot {
    uint64_t hash = 0;  // 0: empty
    const t_name_key* key = nullptr;
    uint32_t size = 0;
    uint32_t capacity = 2;
    union {
      t_group* inline_[2];
      t_group** heap_;
    };
    t_slot() : inline_{nullptr, nullptr} {}
    t_group** groups() noexcept { return capacity > 2 ? heap_ : inline_; }
    t_group* const* groups() const noexcept { return capacity > 2 ? heap_ : inline_; }
  };
  size_t slot_of(std::string_view name, uint64_t hash) const noexcept;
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
  uint32_t at = 0;
  while (at < slot->size && groups[at] != group) ++at;
  if (at == slot->size) return;
  for (; at + 1 < slot->size; ++at) groups[at] = groups[at + 1];
  --slot->size;
  if (slot->size == 0) {
    if (slot->capacity > 2) delete[] slot->heap_;
    erase_slot(static_cast<size_t>(slot - slots_.data()));
    return;
  }
  if (slot->key == &key) slot->key = other_key(groups[0]);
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
      if (held.capacity > 2) delete[] held.heap_;
    }
  } guard{held};
  for (uint32_t i = 0; i < held.size; ++i) visit(held.groups()[i]);
}
