// Taking comma-separated fields off a text: the command line's two settings and a descriptor's
// group list are both read this way.
#pragma once

#include <string>
#include <string_view>

// Takes the next field off the front of text (up to the first whole separator, or all of it) into
// field, then trims the field. The rest of text keeps its leading blanks. False only when nothing
// is left: the trimmed field and the remaining text are both empty.
bool next_field(std::string& text, const std::string& separator, const std::string& trim_set,
                std::string& field);

// The separator and the trim set of every comma-separated list: the command line and a
// descriptor's group list.
inline constexpr char field_blank_chars[] = " \t";
inline const std::string field_separator = ",";
inline const std::string field_blanks = field_blank_chars;

// True for a character of the trim set field_blanks.
constexpr bool is_field_blank(char c) noexcept {
  for (const char blank : std::string_view(field_blank_chars))
    if (c == blank) return true;
  return false;
}

// Remove the longest run of trim_set characters from the front or the end of field; an empty
// trim set trims nothing.
void trim_left(const std::string& trim_set, std::string& field);
void trim_right(const std::string& trim_set, std::string& field);

// Takes the next field of a comma-separated list off the front of text, where it stands: field is
// the text up to the first "," (or all of it), trimmed with field_blanks, and text what follows
// that ",". True when a "," followed the field, so that another field, perhaps empty, comes after.
// Inline: creation and every lookup in a named group read their lists with it.
inline bool take_field(std::string_view& text, std::string_view& field) noexcept {
  const size_t comma = text.find(',');
  const size_t end = comma == std::string_view::npos ? text.size() : comma;
  size_t first = 0;
  size_t last = end;
  while (first < last && is_field_blank(text[first])) ++first;
  while (last > first && is_field_blank(text[last - 1])) --last;
  field = std::string_view(text.data() + first, last - first);
  text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  return comma != std::string_view::npos;
}
