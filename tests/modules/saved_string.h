// The fixture modules' read of a string item inside an object's block: false, with text unchanged,
// when the block has no room for it.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <utility>

#include "object/stream.h"

inline bool take_string(std::istream& in, std::string& text, uint32_t& budget) {
  uint32_t length = 0;
  if (!read_u32(in, length, &budget) || length > budget) return false;
  std::string bytes(length, '\0');
  if (!read_bounded(in, bytes.data(), length, &budget)) return false;
  text = std::move(bytes);
  return true;
}
