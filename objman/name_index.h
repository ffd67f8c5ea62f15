// Names to objects, open addressing in one flat array; its keys are views of strings that the
// caller keeps alive while they are in the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "objman/open_table.h"

class h_object;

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
