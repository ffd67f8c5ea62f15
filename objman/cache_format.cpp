// Writing and reading the program cache file through the stream primitives; the reader checks every
// length against what is left of the file before anything is taken for it.
#include "objman/cache_format.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

#include "object/stream.h"
#include "objman/descriptor.h"

namespace cache_format {

const char* describe(t_fault fault) {
  switch (fault) {
    case t_fault::none: return "well formed";
    case t_fault::short_header: return "the file is shorter than its header";
    case t_fault::wrong_magic: return "the magic is not \"PRCA\"";
    // The text repeats the value of the version constant, so the two must change together.
    case t_fault::newer_version: return "the version is above 256";
    case t_fault::no_blocks: return "the count of blocks is 0";
    case t_fault::cut_integer: return "an integer runs past the end of the file";
    case t_fault::long_string: return "a string length runs past the end of the file";
    case t_fault::long_block: return "a block size runs past the end of the file";
    case t_fault::huge_string: return "a string is longer than this process can hold in memory";
  }
  // Reached only by a value outside the enumeration, since the switch names every enumerator.
  return "unknown fault";
}

void write_header_place(std::ostream& out, const std::string& start) {
  // Until write_header replaces these zeros the magic reads as 0, so read_header refuses a save
  // that was broken off.
  const char zeros[header_size] = {};
  out.write(zeros, sizeof zeros);
  write_string(out, start);
}

void write_header(std::ostream& out, uint32_t count) {
  // The offset is absolute, so the save must begin at offset 0 of its stream.
  out.seekp(0);
  write_u32(out, magic);
  write_u32(out, version);
  write_u32(out, count);
}

h_frame_writer::h_frame_writer(std::ostream& out)
    : out_(out), window_(dynamic_cast<h_cache_writebuf*>(out.rdbuf())) {}

// L, the block descriptor and the flags in one write where they fit a small buffer.
void h_frame_writer::head(const std::string& name, std::span<const std::string* const> groups, uint32_t flags) {
  char head[256];
  size_t length = name.size();
  for (const std::string* group : groups) length += 2 + group->size();
  // The 8 bytes are the length before the descriptor and the flags after it, so descriptors up to
  // 248 bytes go this way. A name of 4 bytes with one group of 5 gives 4 + 2 + 5 = 11, and 19
  // bytes are put.
  if (length <= sizeof head - 8) {
    std::memcpy(head, le_bytes(length).bytes, 4);
    char* at = head + 4;
    cache_bytes::copy(at, name.data(), name.size());
    at += name.size();
    for (const std::string* group : groups) {
      *at++ = ',';
      *at++ = ' ';
      cache_bytes::copy(at, group->data(), group->size());
      at += group->size();
    }
    std::memcpy(at, le_bytes(flags).bytes, 4);
    put(head, length + 8);
    return;
  }
  std::string descriptor;
  if (!groups.empty()) {
    descriptor = name;
    for (const std::string* group : groups) descriptor::append_group(descriptor, *group);
  }
  // An object without groups has its name written directly, with no copy made.
  const std::string& text = groups.empty() ? name : descriptor;
  put_u32(static_cast<uint32_t>(text.size()));
  put(text.data(), text.size());
  put_u32(flags);
}

// The four zero bytes go out even when the stream has no position, which keeps the block's layout;
// size_placed_ then tells stream_size that S cannot be patched.
void h_frame_writer::stream_size_place() {
  const std::ostream::pos_type at = out_.tellp();
  size_placed_ = at != std::ostream::pos_type(-1);
  size_at_ = size_placed_ ? static_cast<uint64_t>(std::streamoff(at)) : 0;
  put_u32(0);
}

void h_frame_writer::stream_size() {
  h_cache_writebuf* const window = direct();
  // The window can still be in use here, when size could not patch the place inside it; its own
  // position then serves as the end.
  const std::ostream::pos_type end = window != nullptr ? std::ostream::pos_type(std::streamoff(window->position()))
                                                       : out_.tellp();
  if (!size_placed_ || end == std::ostream::pos_type(-1)) return;
  // The 4 bytes of S itself do not count: a place at 40 and an end at 144 give 100. Signed
  // arithmetic lets an end before the place show as negative.
  const std::streamoff size = std::streamoff(end) - std::streamoff(size_at_) - 4;
  if (size < 0 || size > std::streamoff{UINT32_MAX}) {
    out_.setstate(std::ios::badbit);
    return;
  }
  out_.seekp(std::streamoff(size_at_));
  out_.write(le_bytes(static_cast<uint64_t>(size)).bytes, 4);
  // Back to the end of the data, or the next block would overwrite it.
  out_.seekp(end);
}

bool is_refusal(t_fault fault) {
  // The exceptions are listed, so a newly added fault counts as a refusal unless it is named here.
  return fault != t_fault::none && fault != t_fault::short_header && fault != t_fault::cut_integer;
}

t_frame_reader::t_frame_reader(std::istream& in) : in_(in), window_(dynamic_cast<h_cache_readbuf*>(in.rdbuf())) {
  const std::istream::pos_type start = in_.tellg();
  in_.seekg(0, std::ios::end);
  const std::istream::pos_type end = in_.tellg();
  in_.seekg(start);
  // size_ is the end offset, not the distance from start. Without usable positions it stays 0, and
  // every integer then counts as cut.
  if (start != std::istream::pos_type(-1) && end != std::istream::pos_type(-1) && end >= start)
    size_ = static_cast<uint64_t>(end);
  // Seeking may have failed a stream that has no positions; clearing the state lets it still be
  // read.
  in_.clear();
}

std::istream::pos_type t_frame_reader::stream_tell() const {
  if (direct() == nullptr) return in_.tellg();
  // With the load's own buffer in use, this point is reached only when the stream is not good.
  // Setting failbit and answering -1 is what tellg does then.
  in_.setstate(std::ios::failbit);
  return std::istream::pos_type(-1);
}

void t_frame_reader::stream_read(char* bytes, uint32_t n) {
  if (direct() == nullptr) {
    read_bounded(in_, bytes, n, nullptr);
  } else {
    // The destination is left untouched, so read_u32 keeps the zeros it started with.
    in_.setstate(std::ios::failbit);
  }
}

t_fault t_frame_reader::fail(t_fault fault, uint64_t at) {
  fault_at_ = at;
  return fault;
}

t_fault t_frame_reader::first(t_fault earlier, t_fault later, uint64_t earlier_at) {
  if (earlier == t_fault::none) return later;
  // Reading on may have moved fault_at_: with flags cut at 30, the size read after them is cut too
  // and records its own offset, so 30 is put back.
  fault_at_ = earlier_at;
  return earlier;
}

t_fault t_frame_reader::read_u32(uint32_t& value) {
  const uint64_t at = position();
  // Decided before the read, because a failed read loses the position. The first test keeps the
  // unsigned subtraction from wrapping.
  const bool cut = at >= size_ || size_ - at < 4;
  // Zeroed so that missing bytes read as 0: if only the bytes 5 and 1 are left, the value is 5 +
  // 256 = 261, with cut_integer.
  unsigned char bytes[4] = {};
  read(reinterpret_cast<char*>(bytes), 4);
  value = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
  return cut ? fail(t_fault::cut_integer, at) : t_fault::none;
}

t_fault t_frame_reader::read_header(t_header& header) {
  header = t_header{};
  const bool complete = left() >= header_size;
  read_u32(header.magic);
  read_u32(header.version);
  read_u32(header.count);
  if (header.magic != magic) return fail(t_fault::wrong_magic, 0);
  if (header.version > version) return fail(t_fault::newer_version, 4);
  if (header.count == 0) return fail(t_fault::no_blocks, 8);
  // Checked last, so a short file is usually caught above: an empty one has a wrong magic, and one
  // of 8 valid bytes has no blocks. Nine bytes whose last is 5 give a count of 5 and end here.
  if (!complete) return fail(t_fault::short_header, size_);
  return t_fault::none;
}

t_fault t_frame_reader::read_string(std::string& text) {
  const uint64_t at = position();
  uint32_t length = 0;
  const t_fault cut = read_u32(length);
  // Checked before resize, so a damaged length cannot claim memory. After a cut length nothing is
  // left, so only a length of 0 passes and the string ends up empty.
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
  read(text.data(), length);
  return cut;
}

t_fault t_frame_reader::read_block_head(t_block_head& head) {
  head.at = position();
  const t_fault descriptor = read_string(head.descriptor);
  // After a refused descriptor the start of the flags is unknown, so nothing more is read.
  if (is_refusal(descriptor)) return descriptor;
  const uint64_t descriptor_at = fault_at_;
  const t_fault flags = first(descriptor, read_u32(head.flags), descriptor_at);
  const uint64_t flags_at = fault_at_;
  const uint64_t size_at = position();
  const t_fault size = first(flags, read_u32(head.size), flags_at);
  // This refusal takes precedence over an earlier cut, and data_at is then not set.
  if (head.size > left()) return fail(t_fault::long_block, size_at);
  head.data_at = position();
  return size;
}

}  // namespace cache_format
