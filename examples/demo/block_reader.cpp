// Reading saved blocks back, for the demo modules.
#include "demo.h"

#include <vector>

#include "object/i_objman.h"
#include "object/stream.h"

// Reads one number and accepts it only within least to most, both included. Failures are thrown as
// core::res_failed, so callers need no check of their own.
uint32_t t_block_reader::number(uint32_t least, uint32_t most) {
  uint32_t value = 0;
  if (!read_u32(in_, value, &budget_) || !in_ || value < least || value > most) throw core::res_failed;
  return value;
}

std::string t_block_reader::text(uint32_t longest) {
  const uint32_t length = number(0, longest);
  if (length > budget_) throw core::res_failed;  // before anything is allocated for it
  std::string result(length, '\0');
  if (length > 0 && (!read_bounded(in_, result.data(), length, &budget_) || !in_)) throw core::res_failed;
  return result;
}

// To be called after the last field: budget left over means that the block holds more than its
// reader took.
void t_block_reader::finish() const {
  if (budget_ != 0) throw core::res_failed;
}

// Works in three passes, read, check, then assign, so a throw leaves the object's link names as
// they were.
void restore_links(h_object& object, t_block_reader& block) {
  constexpr uint32_t longest_name = 1024;
  const uint32_t count = block.number(0, 64);
  if (count != object.links.size()) throw core::res_failed;
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) names.push_back(block.text(longest_name));
  i_objman& core = *object.owner;
  for (uint32_t i = 0; i < count; ++i) {
    std::string saved;
    std::string own;
    // A link may be saved with another object's name but not another interface: i_reactor:beta can
    // replace i_reactor:alpha, i_turret:alpha cannot.
    if (core.interface_part(saved, names[i]) != core.interface_part(own, object.links[i].name))
      throw core::res_failed;
  }
  for (uint32_t i = 0; i < count; ++i) object.links[i].name = names[i];
}
