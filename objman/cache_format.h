// The program cache file, described once: its fixed values, the writer of its frame (header,
// block heads, block sizes) and a reader that takes a file apart item by item. The block codec
// (block_codec.h) saves and reads blocks through it, for the program cache and the reload alike;
// vek1-cache and the fuzzer read through it too. The reader never takes a length that the rest of
// the file cannot hold, so a damaged file costs no more memory than the bytes it really has. A
// file that ends early reads on as the stream items read it: what is missing is 0.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <span>
#include <string>

#include "objman/cache_streams.h"

namespace cache_format {

inline constexpr uint32_t magic = 0x41435250;  // the bytes "PRCA"
inline constexpr uint32_t version = 256;       // written; every version up to it is read
inline constexpr uint32_t header_size = 12;    // magic, version, count

struct t_header {
  uint32_t magic = 0;
  uint32_t version = 0;
  uint32_t count = 0;  // object blocks that follow the start descriptor
};

// What precedes an object's data in its block.
struct t_block_head {
  std::string descriptor;  // the object's name, then ", " and each of its other groups
  uint32_t flags = 0;      // the object's flags when it was saved
  uint32_t size = 0;       // S: the data bytes that follow
  uint64_t at = 0;         // file offset of the block
  uint64_t data_at = 0;    // file offset of its data
};

// Where a file stops being a program cache. The listing reports every fault; the loader refuses
// a file for the faults that is_refusal names and reads on past the others.
enum class t_fault {
  none,
  short_header,   // fewer than the header's bytes: the missing fields read as 0
  wrong_magic,
  newer_version,  // above the version this engine writes
  no_blocks,      // a count of 0
  cut_integer,    // an integer item runs past the end of the file: its missing bytes read as 0
  long_string,    // a string length beyond the end of the file
  long_block,     // a block size beyond the end of the file
  huge_string,    // a string the file holds but this process cannot hold in memory
};

const char* describe(t_fault fault);
// True for the faults for which the loader refuses the file (res_failed); the others only say
// that the file ended early.
bool is_refusal(t_fault fault);

// ---- writing: the frame around what each object writes of itself ----

// The header's place, zero until write_header fills it, and the start descriptor.
void write_header_place(std::ostream& out, const std::string& start);
// The header over its place, once count blocks are out; the stream is left after it.
void write_header(std::ostream& out, uint32_t count);
// The frame of each object block of a save (its head and S), written into out: straight into the
// save's own buffer while out writes through it and is good, through the stream's calls otherwise
// (a stream of another kind, or one that has failed, which then writes nothing more). Either way
// the same bytes.
class h_frame_writer {
public:
  explicit h_frame_writer(std::ostream& out);

  // A block's descriptor (name, then ", " and each of groups in the order given) and flags.
  void head(const std::string& name, std::span<const std::string* const> groups, uint32_t flags);
  // S's place, before the block's data: where size patches it.
  void size_place() {
    h_cache_writebuf* const window = direct();
    if (window == nullptr) return stream_size_place();
    size_at_ = window->position();
    size_placed_ = true;
    put_u32(0);
  }
  // S, once the data is out: the bytes since its place, patched in the buffer while it holds the
  // place, else by moving there and back. A stream without positions is left as it is; a size
  // beyond S's range makes the stream bad, since the file could not tell the block's length.
  void size() {
    h_cache_writebuf* const window = direct();
    if (window != nullptr && size_placed_) {
      const uint64_t size = window->position() - size_at_ - 4;
      if (window->position() >= size_at_ + 4 && size <= UINT32_MAX && window->patch(size_at_, le_bytes(size))) return;
    }
    stream_size();
  }

private:
  // The save's own buffer while the next bytes may go straight into it, else null.
  h_cache_writebuf* direct() const noexcept {
    return window_ != nullptr && out_.rdbuf() == window_ && out_.good() ? window_ : nullptr;
  }
  void put(const char* bytes, size_t n) {
    h_cache_writebuf* const window = direct();
    if (window == nullptr) {
      out_.write(bytes, static_cast<std::streamsize>(n));
    } else if (!window->put(bytes, n)) {
      out_.setstate(std::ios::badbit);
    }
  }
  void put_u32(uint32_t value) { put(le_bytes(value).bytes, 4); }
  struct t_bytes {
    char bytes[4];
  };
  static t_bytes le_bytes(uint64_t value) noexcept {
    return {{static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
             static_cast<char>(value >> 24)}};
  }
  // The same through the stream, or after the stream failed.
  void stream_size_place();
  void stream_size();

  std::ostream& out_;
  h_cache_writebuf* const window_;  // out's buffer when it is the save's own, else null
  uint64_t size_at_ = 0;
  bool size_placed_ = false;  // size_at_ is a position: the place went out with one
};

// ---- reading ----

// The frame of a file read item by item (the header, the start descriptor, each block's head),
// over a stream that the caller keeps; a block's data are left to whoever reads them.
class t_frame_reader {
public:
  // Measures the stream, which must be positioned at the start of the file.
  explicit t_frame_reader(std::istream& in);

  uint64_t size() const { return size_; }
  uint64_t position() const {
    h_cache_readbuf* const window = direct();
    if (window != nullptr && in_.good()) return window->position();
    const std::istream::pos_type at = stream_tell();
    return at == std::istream::pos_type(-1) ? size_ : static_cast<uint64_t>(at);
  }
  // The stream's read position as its tellg gives it (-1, and the stream failed, when it is not
  // good), taken from the load's own buffer without the stream's calls where it reads through one.
  std::istream::pos_type tell() const {
    h_cache_readbuf* const window = direct();
    return window != nullptr && in_.good() ? std::istream::pos_type(std::streamoff(window->position())) : stream_tell();
  }
  uint64_t left() const {
    const uint64_t at = position();
    return at < size_ ? size_ - at : 0;
  }
  // The file offset of the item at which the last fault was found.
  uint64_t fault_at() const { return fault_at_; }

  // The header and its checks, in the loader's order. A short file leaves the missing fields 0
  // and answers short_header when the fields pass the checks.
  t_fault read_header(t_header& header);
  // A string item outside any block (the start descriptor). On a refusal the string may have
  // changed.
  t_fault read_string(std::string& text);
  // The descriptor, flags and size of the next block; its data is left to be read. After a
  // fault that is no refusal every field has been read (the missing ones as 0).
  t_fault read_block_head(t_block_head& head);

private:
  // The load's own buffer while the stream reads through it untied, else null.
  h_cache_readbuf* direct() const noexcept {
    return window_ != nullptr && in_.rdbuf() == window_ && in_.tie() == nullptr ? window_ : nullptr;
  }
  // n bytes as the stream's read takes them: a stream not good fails, a short one ends in eof
  // and fail.
  void read(char* bytes, uint32_t n) {
    h_cache_readbuf* const window = direct();
    if (window == nullptr || !in_.good()) return stream_read(bytes, n);
    if (window->take(bytes, n) != n) in_.setstate(std::ios::eofbit | std::ios::failbit);
  }
  // The same through the stream, or on a stream that is not good.
  std::istream::pos_type stream_tell() const;
  void stream_read(char* bytes, uint32_t n);
  t_fault read_u32(uint32_t& value);
  t_fault fail(t_fault fault, uint64_t at);
  // The earlier of two faults, and its offset, which reading on may have overwritten.
  t_fault first(t_fault earlier, t_fault later, uint64_t earlier_at);

  std::istream& in_;
  h_cache_readbuf* const window_;  // in's buffer when it is the load's own, else null
  uint64_t size_ = 0;
  uint64_t fault_at_ = 0;
};

}  // namespace cache_format
