// Stream items, written and read in little-endian order on every host.
#include "object/stream.h"

#include <algorithm>
#include <new>
#include <stdexcept>

namespace {

constexpr uint32_t scratch_size = 256;

// Inside the handler of an exception from a stream's buffer: the stream goes bad, and one that
// throws on bad passes the buffer's exception on, as the stream's own read and write do.
void went_bad(std::ios& stream) {
  if ((stream.exceptions() & std::ios::badbit) == 0) {
    stream.setstate(std::ios::badbit);
    return;
  }
  try {
    stream.setstate(std::ios::badbit);
  } catch (...) {
  }
  throw;
}

// The stream's unformatted read of n bytes with the same effect on the stream (a stream not
// good fails at once, a short one ends in eof and fail, an exception from the buffer makes it
// bad), taken from the buffer in one call: the sentry and the count of the stream's read cost
// more than the copy of the few bytes an item holds.
void read_bytes(std::istream& in, char* destination, uint32_t n) {
  if (!in.good()) {
    in.setstate(std::ios::failbit);
    return;
  }
  if (in.tie() != nullptr) in.tie()->flush();
  std::streambuf* const buffer = in.rdbuf();
  std::streamsize got = 0;
  try {
    got = buffer->sgetn(destination, n);
  } catch (...) {
    went_bad(in);
    return;
  }
  if (got != std::streamsize(n)) in.setstate(std::ios::eofbit | std::ios::failbit);
}

void discard(std::istream& in, uint32_t n) {
  char scratch[scratch_size];
  read_bytes(in, scratch, std::min(n, scratch_size));
}

// n bytes into the stream's buffer in one call, as unformatted output without the sentry, which
// a saved block would pay for every item it holds: a stream not good fails at once, a short
// write or an exception from the buffer makes it bad. An integer item has always made the stream
// bad on an exception (throwing the stream's failure when it throws on bad); a string's bytes
// pass the buffer's exception on, as the stream's write does. When the first `count` bytes are
// a count item of their own and the buffer stops inside them, the stream also fails, as the
// write of the bytes after the count would fail on the stream gone bad.
void put_bytes(std::ostream& out, const char* bytes, std::streamsize n, bool as_write, std::streamsize count = 0) {
  std::streambuf* const buffer = out.rdbuf();
  if (!out.good() || buffer == nullptr) {
    out.setstate(std::ios::failbit);
    return;
  }
  try {
    const std::streamsize put = buffer->sputn(bytes, n);
    if (put != n) out.setstate(put < count ? std::ios::badbit | std::ios::failbit : std::ios::badbit);
  } catch (...) {
    if (!as_write) {
      out.setstate(std::ios::badbit);
      return;
    }
    went_bad(out);
  }
}

uint32_t from_le(const unsigned char (&bytes)[4]) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace

void write_u32(std::ostream& out, uint32_t value) {
  // Byte by byte into the stream's buffer, where the buffer's own inline put takes each byte
  // without a call: as unformatted output, without a sentry and a copy call for four bytes.
  std::streambuf* const buffer = out.rdbuf();
  if (!out.good() || buffer == nullptr) {
    out.setstate(std::ios::failbit);
    return;
  }
  try {
    for (int shift = 0; shift < 32; shift += 8) {
      if (std::streambuf::traits_type::eq_int_type(buffer->sputc(static_cast<char>(value >> shift)),
                                                   std::streambuf::traits_type::eof())) {
        out.setstate(std::ios::badbit);
        return;
      }
    }
  } catch (...) {
    out.setstate(std::ios::badbit);
  }
}

void write_string(std::ostream& out, const std::string& text) {
  // A short string goes with its count in one write: the count is an integer item all the same.
  char item[64];
  const size_t length = text.size();
  if (length <= sizeof item - 4 && out.tie() == nullptr && (out.flags() & std::ios::unitbuf) == 0) {
    for (int i = 0; i < 4; ++i) item[i] = static_cast<char>(length >> (8 * i));
    text.copy(item + 4, length);
    put_bytes(out, item, static_cast<std::streamsize>(length + 4), false, 4);
    return;
  }
  write_u32(out, static_cast<uint32_t>(length));
  // A tied stream or one that flushes after every write takes the stream's own route, which does.
  if (out.tie() != nullptr || (out.flags() & std::ios::unitbuf) != 0) {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    return;
  }
  put_bytes(out, text.data(), static_cast<std::streamsize>(text.size()), true);
}

bool read_bounded(std::istream& in, void* destination, uint32_t n, uint32_t* budget) {
  if (budget != nullptr && *budget < n) {
    discard(in, n);
    return false;
  }
  if (budget != nullptr) *budget -= n;
  read_bytes(in, static_cast<char*>(destination), n);
  return true;
}

bool read_u32(std::istream& in, uint32_t& value, uint32_t* budget) {
  unsigned char bytes[4] = {};
  if (!read_bounded(in, bytes, 4, budget)) return false;
  value = from_le(bytes);
  return true;
}

void read_string(std::istream& in, std::string& text, uint32_t* budget) {
  if (budget != nullptr && *budget < 4) {
    discard(in, 4);
    return;
  }
  uint32_t length = 0;
  read_u32(in, length, budget);
  if (length == 0) {
    text.clear();
    return;
  }
  // A count beyond the budget fails before any buffer is taken, so a damaged count inside a
  // block costs no memory.
  if (budget != nullptr && *budget < length) {
    discard(in, length);
    return;
  }
  // A length the budget allows can still be more than the process has room for: the read fails.
  std::string buffer;
  try {
    buffer.resize(length);
  } catch (const std::bad_alloc&) {
    in.setstate(std::ios::failbit);
    return;
  } catch (const std::length_error&) {
    in.setstate(std::ios::failbit);
    return;
  }
  read_bounded(in, buffer.data(), length, budget);
  text = std::move(buffer);
}
