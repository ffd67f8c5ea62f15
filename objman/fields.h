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
inline const std::string field_separator = ",";
inline const std::string field_blanks = " \t";

// Remove the longest run of trim_set characters from the front or the end of field; an empty
// trim set trims nothing.
void trim_left(const std::string& trim_set, std::string& field);
void trim_right(const std::string& trim_set, std::string& field);

// Takes the next field of a comma-separated list off the front of text, where it stands: field is
// the text up to the first "," (or all of it), trimmed with field_blanks, and text what follows
// that ",". True when a "," followed the field, so that another field, perhaps empty, comes after.
bool take_field(std::string_view& text, std::string_view& field) noexcept;
