// Stream items, written and read byte by byte in little-endian order on every host.
#include "object/stream.h"

#include <algorithm>

namespace {

constexpr uint32_t scratch_size = 256;

void discard(std::istream& in, uint32_t n) {
  char scratch[scratch_size];
  in.read(scratch, std::min(n, scratch_size));
}

uint32_t from_le(const unsigned char (&bytes)[4]) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

}  // namespace

void write_u32(std::ostream& out, uint32_t value) {
  // Byte by byte into the stream's buffer: as unformatted output, without a sentry and a copy
  // call for four bytes, which a saved block pays for every integer it holds.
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
  write_u32(out, static_cast<uint32_t>(text.size()));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

bool read_bounded(std::istream& in, void* destination, uint32_t n, uint32_t* budget) {
  if (budget != nullptr && *budget < n) {
    discard(in, n);
    return false;
  }
  if (budget != nullptr) *budget -= n;
  in.read(static_cast<char*>(destination), n);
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
  std::string buffer(length, '\0');
  read_bounded(in, buffer.data(), length, budget);
  text = std::move(buffer);
}
