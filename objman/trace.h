// The module authors' trace: with VEK1_TRACE set in the environment, one line per event on
// standard error. Any value but "" or "0" traces everything; a comma-separated list of category
// names (scan, create, link, cache) traces those alone. Without it the engine writes nothing.
#pragma once

#include <cstdint>
#include <string>

namespace trace {

enum t_category : uint8_t {
  scan = 1,    // every module file the scan or message 0 meets, with its outcome
  create = 2,  // a creation that no factory serves, and why
  link = 4,    // a link that message 4 does not resolve
  cache = 8,   // every block of a load: loaded, skipped or failed, and where
};

// The categories that a value of VEK1_TRACE asks for (null: not set). A value that is a list of
// category names, blanks around them allowed, asks for those; any other value but "" and "0"
// asks for every category.
uint8_t categories_of(const char* setting);
// The categories that the environment asks for now.
uint8_t requested();

// One line "vek1: KIND SUBJECT: TEXT", the subject and the text escaped.
void line(const char* kind, const std::string& subject, const std::string& text);

}  // namespace trace

// A module file's outcome, when the environment asks for the scan category.
void trace_module(const std::string& path, const std::string& outcome);

// The text as escaped_text (object/escaped_text.h) writes it, the form the console's answers share.
std::string trace_escaped(const std::string& text);
