// Writing and reading the program cache file through the stream primitives; the reader checks every
// length against what is left of the file before anything is taken for it.
#include "objman/cache_format.h"

#include <cstddef>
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

namespace {

// L, the block descriptor and the flags in one write where they fit a small buffer.
void write_head(std::ostream& out, const std::string& descriptor, uint32_t flags) {
  char head[256];
  if (descriptor.size() > sizeof head - 8) {
    write_string(out, descriptor);
    write_u32(out, flags);
    return;
  }
  const auto put_u32 = [&head](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) head[at + i] = static_cast<char>(value >> (8 * i));
  };
  const size_t length = descriptor.size();
  put_u32(0, static_cast<uint32_t>(length));
  descriptor.copy(head + 4, length);
  put_u32(4 + length, flags);
  out.write(head, static_cast<std::streamsize>(length + 8));
}

}  // namespace

void write_header_place(std::ostream& out, const std::string& start) {
  const char zeros[header_size] = {};
  out.write(zeros, sizeof zeros);
  write_string(out, start);
}

void write_header(std::ostream& out, uint32_t count) {
  out.seekp(0);
  write_u32(out, magic);
  write_u32(out, version);
  write_u32(out, count);
}

void write_block_head(std::ostream& out, const std::string& name, std::span<const std::string* const> groups,
                      uint32_t flags) {
  if (groups.empty()) {
    write_head(out, name, flags);
    return;
  }
  std::string descriptor = name;
  for (const std::string* group : groups) descriptor.append(", ").append(*group);
  write_head(out, descriptor, flags);
}

std::ostream::pos_type write_size_place(std::ostream& out) {
  const std::ostream::pos_type size_at = out.tellp();
  write_u32(out, 0);
  return size_at;
}

void write_block_size(std::ostream& out, std::ostream::pos_type size_at) {
  const std::ostream::pos_type end = out.tellp();
  if (size_at == std::ostream::pos_type(-1) || end == std::ostream::pos_type(-1)) return;
  const std::streamoff size = end - size_at - 4;
  if (size < 0 || size > std::streamoff{UINT32_MAX}) {
    out.setstate(std::ios::badbit);
    return;
  }
  out.seekp(size_at);
  write_u32(out, static_cast<uint32_t>(size));
  out.seekp(end);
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
