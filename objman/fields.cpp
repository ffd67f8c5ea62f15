/*
 * Takes separated fields off the front of a string, shortening it in place, so that a caller can
 * loop on next_field until the trimmed field and the rest are both empty.
 */
#include "objman/fields.h"

void trim_left(const std::string& trim_set, std::string& field) {
  if (trim_set.empty()) return;
  // A field of nothing but trim characters gives npos here, which erases all of it.
  field.erase(0, field.find_first_not_of(trim_set));
}

void trim_right(const std::string& trim_set, std::string& field) {
  if (trim_set.empty()) return;
  const std::string::size_type last = field.find_last_not_of(trim_set);
  field.erase(last == std::string::npos ? 0 : last + 1);
}

bool next_field(std::string& text, const std::string& separator, const std::string& trim_set,
                std::string& field) {
  const std::string::size_type at = text.find(separator);
  if (at == std::string::npos) {
    field.swap(text);
    text.clear();
  } else {
    field.assign(text, 0, at);
    text.erase(0, at + separator.size());
  }
  trim_left(trim_set, field);
  trim_right(trim_set, field);
  return !text.empty() || !field.empty();
}
