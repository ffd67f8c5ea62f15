// crash_text.h: text built in a fixed buffer, for code that runs after a fault: nothing here
// allocates, locks or calls the C library, so a signal handler may use it. Text beyond the
// capacity is dropped.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class t_crash_text {
public:
  static constexpr size_t capacity = 16384;

  t_crash_text& add(const char* text, size_t n) noexcept {
    for (size_t i = 0; i < n && size_ < capacity; ++i) buffer_[size_++] = text[i];
    return *this;
  }
  t_crash_text& add(const char* text) noexcept {
    while (*text != '\0' && size_ < capacity) buffer_[size_++] = *text++;
    return *this;
  }
  t_crash_text& add_decimal(int64_t value) noexcept {
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char digits[24];
    size_t n = 0;
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) add("-");
    while (n > 0) add(&digits[--n], 1);
    return *this;
  }
  t_crash_text& add_hex(uint64_t value) noexcept {
    char digits[16];
    size_t n = 0;
    do {
      digits[n++] = "0123456789abcdef"[value & 0xF];
      value >>= 4;
    } while (value != 0);
    add("0x");
    while (n > 0) add(&digits[--n], 1);
    return *this;
  }
  // Text that may not be what it seems (read from memory a fault may have damaged): at most
  // limit bytes, each one outside the printable ASCII range shown as '?'.
  t_crash_text& add_printable(const char* text, size_t n, size_t limit) noexcept {
    for (size_t i = 0; i < n && i < limit; ++i) {
      const char c = text[i];
      add(c >= ' ' && c <= '~' ? &c : "?", 1);
    }
    if (n > limit) add("...");
    return *this;
  }

  const char* data() const noexcept { return buffer_; }
  size_t size() const noexcept { return size_; }
  void clear() noexcept { size_ = 0; }

  // The text as a file of the engine holds it, each line ended by CR LF, into `out`, which has
  // room for twice the capacity; its size.
  size_t with_crlf(char* out) const noexcept {
    size_t n = 0;
    for (size_t i = 0; i < size_; ++i) {
      if (buffer_[i] == '\n') out[n++] = '\r';
      out[n++] = buffer_[i];
    }
    return n;
  }

private:
  char buffer_[capacity];
  size_t size_ = 0;
};

// Adds the lines that the program knows of what it was doing (ended by '\n' each); called after
// the fault, on the faulting thread, so it keeps to the work a signal handler may do.
using t_crash_describer = void (*)(t_crash_text& lines) noexcept;

}  // namespace platform
