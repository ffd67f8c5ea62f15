// The trace: what VEK1_TRACE asks for, and its lines on standard error, escaped.
#include "objman/trace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "object/escaped_text.h"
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

}  // namespace

std::string trace_escaped(const std::string& text) { return escaped_text(text); }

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
