// The trace: what VEK1_TRACE asks for, and its lines on standard error, escaped.
#include "objman/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "objman/fields.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t every_category = trace::scan | trace::create | trace::link | trace::cache;

uint8_t category_named(std::string_view name) {
  if (name == "scan") return trace::scan;
  if (name == "create") return trace::create;
  if (name == "link") return trace::link;
  if (name == "cache") return trace::cache;
  return 0;
}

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
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0u) != 0x80u) return 0;
    code = (code << 6) | (byte(at + i) & 0x3Fu);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1 = code >= 0x80 && code <= 0x9F;
  return overlong || surrogate || c1 || code > 0x10FFFF ? 0 : length;
}

}  // namespace

std::string trace_escaped(const std::string& text) {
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
    ++at;
  }
  return out;
}

namespace trace {

uint8_t categories_of(const char* setting) {
  if (setting == nullptr || *setting == '\0' || std::strcmp(setting, "0") == 0) return 0;
  // Only a list of names chooses: a value with a word that names no category (a misspelt one
  // too) shows everything rather than leave out what was asked for.
  uint8_t chosen = 0;
  std::string_view rest(setting);
  std::string_view field;
  for (bool more = true; more;) {
    more = take_field(rest, field);
    if (field.empty()) continue;
    const uint8_t category = category_named(field);
    if (category == 0) return every_category;
    chosen |= category;
  }
  return chosen != 0 ? chosen : every_category;
}

uint8_t requested() { return categories_of(std::getenv("VEK1_TRACE")); }

void line(const char* kind, const std::string& subject, const std::string& text) {
  // One write a line, so that lines of other writers to the stream cannot fall inside it.
  const std::string whole = std::string("vek1: ") + kind + " " + trace_escaped(subject) + ": " + trace_escaped(text) + "\n";
  std::fwrite(whole.data(), 1, whole.size(), stderr);
}

}  // namespace trace

void trace_module(const std::string& path, const std::string& outcome) {
  if ((trace::requested() & trace::scan) == 0) return;
  trace::line("module", platform::file_system_path(path), outcome);
}
