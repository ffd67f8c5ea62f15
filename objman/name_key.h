// A copy of a name kept in place up to 24 bytes (the names the manager makes are that short), for
// the keys that a removal holds while the entries it copied them from may go; and the byte order
// in which every group lists its members.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class t_name_key {
public:
  explicit t_name_key(std::string_view text) : size_(text.size()) {
    char* to = inline_;
    if (size_ > inline_capacity) to = heap_ = new char[size_];
    if (size_ != 0) std::memcpy(to, text.data(), size_);
  }
  t_name_key(const t_name_key& other) : t_name_key(other.view()) {}
  t_name_key(t_name_key&& other) noexcept : size_(other.size_) {
    if (size_ > inline_capacity) {
      heap_ = other.heap_;
      other.size_ = 0;
    } else if (size_ != 0) {
      std::memcpy(inline_, other.inline_, size_);
    }
  }
  t_name_key& operator=(const t_name_key&) = delete;
  ~t_name_key() {
    if (size_ > inline_capacity) delete[] heap_;
  }

  std::string_view view() const noexcept { return {size_ > inline_capacity ? heap_ : inline_, size_}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

private:
  static constexpr size_t inline_capacity = 24;
  size_t size_;
  union {
    char inline_[inline_capacity];
    char* heap_;
  };
};

// The order of two unequal eight-byte words read from memory, as their bytes compare.
inline int word_order(uint64_t x, uint64_t y) noexcept {
  if constexpr (std::endian::native == std::endian::little) {
    x = __builtin_bswap64(x);
    y = __builtin_bswap64(y);
  }
  return x < y ? -1 : 1;
}

// The order of the first count bytes of a and b, as memcmp gives it, compared in place eight bytes
// at a time: a library call costs more than the compare for names this short.
inline int compare_name_bytes(const char* a, const char* b, size_t count) noexcept {
  size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + at, 8);
    std::memcpy(&y, b + at, 8);
    if (x != y) return word_order(x, y);
  }
  if (at == count) return 0;
  if (count >= 8) {
    // The last eight bytes, overlapping those already found equal.
    uint64_t x, y;
    std::memcpy(&x, a + count - 8, 8);
    std::memcpy(&y, b + count - 8, 8);
    return x == y ? 0 : word_order(x, y);
  }
  for (; at < count; ++at)
    if (a[at] != b[at]) return static_cast<unsigned char>(a[at]) < static_cast<unsigned char>(b[at]) ? -1 : 1;
  return 0;
}

// a == b, compared in place.
inline bool same_name(std::string_view a, std::string_view b) noexcept {
  return a.size() == b.size() && compare_name_bytes(a.data(), b.data(), a.size()) == 0;
}

// Byte order, as std::string compares (unsigned bytes, a prefix first), between keys, strings and
// views alike. Eight bytes at a time: the names in one group tend to share a long prefix.
struct t_name_order {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    const size_t common = a.size() < b.size() ? a.size() : b.size();
    const int order = compare_name_bytes(a.data(), b.data(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
  }
};
