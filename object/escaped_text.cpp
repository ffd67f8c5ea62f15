// Texts escaped for a line of their own.
#include "object/escaped_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence at text[at] that encodes no control character, or 0.
size_t printable_sequence(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead >= 0x20 && lead < 0x7F) return 1;
  size_t length;
  uint32_t code;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07u;
  } else {
    // Lands here for 0x80 to 0xC1 and 0xF5 up, which begin no valid sequence, and for DEL and the
    // controls below 0x20.
    return 0;
  }
  // Must precede the loop, which reads the following bytes unchecked: a lone 0xE2 at the end of
  // the text stops here.
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  // Two-byte forms need no test, since leads start at 0xC2. E0 80 AF decodes to 0x2F, below 0x800,
  // and is refused.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1 = code >= 0x80 && code <= 0x9F;
  return overlong || surrogate || c1 || code > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string escaped_text(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0; at < text.size();) {
    const size_t length = printable_sequence(text, at);
    if (length > 0) {
      out.append(text, at, length);
      at += length;
      continue;
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[at])));
    out += hex;
    // Steps over one byte only, so the rest of a refused sequence is judged afresh: C2 9B (a C1
    // control) becomes \xC2\x9B.
    ++at;
  }
  return out;
}
