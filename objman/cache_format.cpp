// Reading the program cache file through the stream primitives, with every length checked
// against what is left of the file before anything is taken for it.
#include "objman/cache_format.h"

#include <new>
#include <stdexcept>

#include "object/stream.h"

namespace cache_format {

const char* describe(t_fault fault) {
  switch (fault) {
    case t_fault::none: return "well formed";
    case t_fault::short_header: return "the file is shorter than its header";
    case t_fault::wrong_magic: return "the magic is not \"PRCA\"";
    case t_fault::newer_version: return "the version is above 256";
    case t_fault::no_blocks: return "the count of blocks is 0";
    case t_fault::cut_integer: return "an integer runs past the end of the file";
    case t_fault::long_string: return "a string length runs past the end of the file";
    case t_fault::long_block: return "a block size runs past the end of the file";
    case t_fault::huge_string: return "a string is longer than this process can hold in memory";
  }
  return "unknown fault";
}

bool is_refusal(t_fault fault) {
  return fault != t_fault::none && fault != t_fault::short_header && fault != t_fault::cut_integer;
}

h_reader::h_reader(std::istream& in) : in_(in) {
  const std::istream::pos_type start = in_.tellg();
  in_.seekg(0, std::ios::end);
  const std::istream::pos_type end = in_.tellg();
  in_.seekg(start);
  if (start != std::istream::pos_type(-1) && end != std::istream::pos_type(-1) && end >= start)
    size_ = static_cast<uint64_t>(end);
  in_.clear();
}

uint64_t h_reader::position() const {
  const std::istream::pos_type at = in_.tellg();
  return at == std::istream::pos_type(-1) ? size_ : static_cast<uint64_t>(at);
}

uint64_t h_reader::left() const {
  const uint64_t at = position();
  return at < size_ ? size_ - at : 0;
}

t_fault h_reader::fail(t_fault fault, uint64_t at) {
  fault_at_ = at;
  return fault;
}

t_fault h_reader::first(t_fault earlier, t_fault later, uint64_t earlier_at) {
  if (earlier == t_fault::none) return later;
  fault_at_ = earlier_at;
  return earlier;
}

t_fault h_reader::read_u32(uint32_t& value) {
  const uint64_t at = position();
  const bool cut = left() < 4;
  value = 0;
  ::read_u32(in_, value, nullptr);
  return cut ? fail(t_fault::cut_integer, at) : t_fault::none;
}

t_fault h_reader::read_header(t_header& header) {
  header = t_header{};
  const bool complete = left() >= header_size;
  ::read_u32(in_, header.magic, nullptr);
  ::read_u32(in_, header.version, nullptr);
  ::read_u32(in_, header.count, nullptr);
  if (header.magic != magic) return fail(t_fault::wrong_magic, 0);
  if (header.version > version) return fail(t_fault::newer_version, 4);
  if (header.count == 0) return fail(t_fault::no_blocks, 8);
  if (!complete) return fail(t_fault::short_header, size_);
  return t_fault::none;
}

t_fault h_reader::read_string(std::string& text) {
  const uint64_t at = position();
  uint32_t length = 0;
  const t_fault cut = read_u32(length);
  if (length > left()) return fail(t_fault::long_string, at);
  // Into the caller's string, whose room a loop over the blocks keeps from one to the next. A
  // length the file holds can still be more than a 32-bit process finds room for.
  try {
    text.resize(length);
  } catch (const std::bad_alloc&) {
    return fail(t_fault::huge_string, at);
  } catch (const std::length_error&) {
    return fail(t_fault::huge_string, at);
  }
  read_bounded(in_, text.data(), length, nullptr);
  return cut;
}

t_fault h_reader::read_block_head(t_block_head& head) {
  head.at = position();
  const t_fault descriptor = read_string(head.descriptor);
  if (is_refusal(descriptor)) return descriptor;
  const uint64_t descriptor_at = fault_at_;
  const t_fault flags = first(descriptor, read_u32(head.flags), descriptor_at);
  const uint64_t flags_at = fault_at_;
  const uint64_t size_at = position();
  const t_fault size = first(flags, read_u32(head.size), flags_at);
  if (head.size > left()) return fail(t_fault::long_block, size_at);
  head.data_at = position();
  return size;
}

}  // namespace cache_format
