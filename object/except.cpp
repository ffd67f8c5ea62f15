/*
 * Defines the fatal error classes out of line: the two derived ones fix their text and pass the
 * caller's code on to h_except, which stores both.
 */
#include "object/except.h"

namespace errors {

h_except::h_except(const std::string& text_, int32_t code_) : text(text_), code(code_) {}
h_except::h_except(const h_except& other) = default;
h_except& h_except::operator=(const h_except& other) = default;
h_except::~h_except() = default;

h_except_sync::h_except_sync(int32_t code_) : h_except("sync failure", code_) {}
h_except_sync::~h_except_sync() = default;

h_except_object::h_except_object(int32_t code_) : h_except("unable to find any object", code_) {}
h_except_object::~h_except_object() = default;

}  // namespace errors
