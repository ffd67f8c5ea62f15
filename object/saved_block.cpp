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

uint32_t t_block_reader::number(uint32_t least, uint32_t most) {
  uint32_t value = 0;
  if (!read_u32(in_, value, &budget_) || !in_ || value < least || value > most) throw core::res_failed;
  return value;
}

std::string t_block_reader::text(uint32_t longest) {
  const uint32_t length = number(0, longest);
  if (length > budget_) throw core::res_failed;  // before anything is allocated for it
  std::string result = room_for<std::string>(length);
  if (length > 0 && (!read_bounded(in_, result.data(), length, &budget_) || !in_)) throw core::res_failed;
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
  const uint32_t count = block.number(0, most_links);
  // Each name is at least its length item: a count beyond that is a lie, found before the list grows.
  if (count > block.left() / 4) throw core::res_failed;
  t_string_list names = room_for<t_string_list>(count, true);
  for (uint32_t i = 0; i < count; ++i) names.push_back(block.text(longest_name));
  return names;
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
