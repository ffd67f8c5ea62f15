// Saved blocks read back under their budget, and a module's own items written for them.
#include "object/saved_block.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "object/i_objman.h"
#include "object/stream.h"

namespace {

// A container of n elements for what the block holds. The block's own length can still be more
// than a 32-bit process finds room for: that is a block the reader refuses, not an error of its own.
template <class t_container>
t_container room_for(uint32_t n, bool reserve_only = false) {
  try {
    t_container result;
    if (reserve_only) result.reserve(n);
    else result.resize(n);
    return result;
  } catch (const std::bad_alloc&) {
    throw core::res_failed;
  } catch (const std::length_error&) {
    throw core::res_failed;
  }
}

}  // namespace

bool t_block_reader::take(uint32_t& value) { return read_u32(in_, value, &budget_) && in_; }

bool t_block_reader::take(char* bytes, uint32_t n) { return n == 0 || (read_bounded(in_, bytes, n, &budget_) && in_); }

uint32_t t_block_reader::number(uint32_t least, uint32_t most) {
  uint32_t value = 0;
  if (!take(value) || value < least || value > most) throw core::res_failed;
  return value;
}

std::string t_block_reader::text(uint32_t longest) {
  const uint32_t length = number(0, longest);
  if (length > budget_) throw core::res_failed;  // before anything is allocated for it
  std::string result = room_for<std::string>(length);
  if (!take(result.data(), length)) throw core::res_failed;
  return result;
}

bool t_block_reader::flag() { return number(0, 1) != 0; }

void t_block_reader::finish() const {
  if (budget_ != 0) throw core::res_failed;
}

void t_block_writer::number(uint32_t value) { write_u32(out_, value); }

void t_block_writer::text(const std::string& value) { write_string(out_, value); }

void t_block_writer::flag(bool value) { write_u32(out_, value ? 1 : 0); }

t_string_list read_link_names(t_block_reader& block, uint32_t most_links, uint32_t longest_name) {
  t_string_list names;
  t_link_block_refusal refusal;
  if (!read_link_names(block, names, refusal, most_links, longest_name)) throw core::res_failed;
  return names;
}

bool read_link_names(t_block_reader& block, t_string_list& names, t_link_block_refusal& refusal, uint32_t most_links,
                     uint32_t longest_name) {
  names.clear();
  refusal = t_link_block_refusal{};
  const uint32_t size = block.left();
  uint32_t item_at = 0;
  const auto refuse = [&](bool cut, uint32_t value) {
    refusal.at = item_at;
    refusal.cut = cut;
    refusal.value = value;
    refusal.left = block.left();
    return false;
  };
  uint32_t count = 0;
  if (!block.take(count)) return refuse(true, 0);
  refusal.count = count;
  // Each name is at least its length item: a count beyond that is a lie, found before the list grows.
  if (count > most_links || count > block.left() / 4) return refuse(false, count);
  try {
    names = room_for<t_string_list>(count, true);
    for (uint32_t i = 1; i <= count; ++i) {
      refusal.name = i;
      item_at = size - block.left();
      uint32_t length = 0;
      if (!block.take(length)) return refuse(true, 0);
      // Refused before anything is allocated for it.
      if (length > longest_name || length > block.left()) return refuse(false, length);
      std::string name = room_for<std::string>(length);
      if (!block.take(name.data(), length)) return refuse(true, 0);
      names.push_back(std::move(name));
    }
  } catch (core::t_result) {
    // No room for what the block holds.
    refuse(false, 0);
    refusal.no_room = true;
    return false;
  }
  return true;
}

void restore_links(h_object& object, t_block_reader& block) {
  const auto most = static_cast<uint32_t>(std::min<size_t>(object.links.size(), UINT32_MAX));
  t_string_list names = read_link_names(block, most);
  if (names.size() != object.links.size()) throw core::res_failed;
  i_objman& core = *object.owner;
  for (size_t i = 0; i < names.size(); ++i) {
    std::string saved;
    std::string own;
    if (core.interface_part(saved, names[i]) != core.interface_part(own, object.links[i].name))
      throw core::res_failed;
  }
  for (size_t i = 0; i < names.size(); ++i) object.links[i].name = std::move(names[i]);
}
