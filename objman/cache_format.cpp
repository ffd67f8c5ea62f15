// Reading the program cache file through the stream primitives, with every length checked
// against what is left of the file before anything is taken for it.
#include "objman/cache_format.h"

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
  }
  return "unknown fault";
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

t_fault h_reader::read_u32(uint32_t& value) {
  const uint64_t at = position();
  if (left() < 4) return fail(t_fault::cut_integer, at);
  ::read_u32(in_, value, nullptr);
  return t_fault::none;
}

t_fault h_reader::read_header(t_header& header) {
  header = t_header{};
  const bool complete = left() >= header_size;
  ::read_u32(in_, header.magic, nullptr);
  ::read_u32(in_, header.version, nullptr);
  ::read_u32(in_, header.count, nullptr);
  in_.clear();
  if (header.magic != magic) return fail(t_fault::wrong_magic, 0);
  if (header.version > version) return fail(t_fault::newer_version, 4);
  if (!complete) return fail(t_fault::short_header, size_);
  if (header.count == 0) return fail(t_fault::no_blocks, 8);
  return t_fault::none;
}

t_fault h_reader::read_string(std::string& text) {
  const uint64_t at = position();
  uint32_t length = 0;
  if (const t_fault fault = read_u32(length); fault != t_fault::none) return fault;
  if (length > left()) return fail(t_fault::long_string, at);
  // Into the caller's string, whose room a loop over the blocks keeps from one to the next.
  text.resize(length);
  read_bounded(in_, text.data(), length, nullptr);
  return t_fault::none;
}

t_fault h_reader::read_block_head(t_block_head& head) {
  head.at = position();
  if (const t_fault fault = read_string(head.descriptor); fault != t_fault::none) return fault;
  if (const t_fault fault = read_u32(head.flags); fault != t_fault::none) return fault;
  const uint64_t size_at = position();
  if (const t_fault fault = read_u32(head.size); fault != t_fault::none) return fault;
  if (head.size > left()) return fail(t_fault::long_block, size_at);
  head.data_at = position();
  return t_fault::none;
}

}  // namespace cache_format
