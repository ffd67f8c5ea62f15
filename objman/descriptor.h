// A descriptor "interface:name,group list" read and written in one place: its parts, found once,
// are views of its text, and its group list is walked field by field where it stands. Nothing is
// copied or allocated; the text must outlive the views. No part is trimmed; a group list's fields
// are, as they are walked. Every descriptor text the engine makes is put together here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "objman/fields.h"

namespace descriptor {

class t_reader {
public:
  explicit t_reader(std::string_view text) noexcept
      : text_(text), colon_(text.find(':')), comma_(text.find(',')) {}

  // The text before the first ":"; empty without ":".
  std::string_view interface_part() const noexcept {
    return colon_ == npos ? std::string_view() : text_.substr(0, colon_);
  }
  // From after the first ":" up to the next "," (which may not be the first of the text); empty
  // without ":".
  std::string_view name_part() const noexcept {
    if (colon_ == npos) return {};
    const size_t end = comma_ > colon_ ? comma_ : text_.find(',', colon_ + 1);
    return text_.substr(colon_ + 1, end == npos ? npos : end - colon_ - 1);
  }
  // Everything after the first ","; empty without ",".
  std::string_view group_list() const noexcept {
    return comma_ == npos ? std::string_view() : text_.substr(comma_ + 1);
  }
  // True when the object name (the interface part, ":", the name part) stands in the text as it
  // is, that is when the first ":" comes before the first ",": object_name() is then the text up
  // to that ",". Otherwise (no ":", or "a,b:c") it has to be built.
  bool object_name_in_place() const noexcept { return colon_ < comma_; }
  std::string_view object_name() const noexcept { return text_.substr(0, comma_); }
  // True when the whole text is an object name: a ":" and no ",".
  bool is_object_name() const noexcept { return colon_ != npos && comma_ == npos; }

private:
  static constexpr size_t npos = std::string_view::npos;
  std::string_view text_;
  size_t colon_;  // the first ":", or npos
  size_t comma_;  // the first ",", or npos
};

// A group list walked as next_field takes fields off it with field_separator and field_blanks:
// each field trimmed, an empty one between two commas included, until next_field would answer
// false (the trimmed field and what is left of the list both empty).
class t_group_fields {
public:
  explicit t_group_fields(std::string_view list) noexcept : rest_(list) {}
  // The fields of list and then one more field, then, as if the text were list + ", " + then (or
  // then alone for an empty list), without building that text: creation walks a descriptor's
  // groups and then "all" this way.
  t_group_fields(std::string_view list, std::string_view then) noexcept
      : rest_(list.empty() ? then : list), then_(then), before_then_(!list.empty()) {}

  // Takes the next field; false, with field empty, once the walk has ended.
  bool next(std::string_view& field) noexcept {
    const bool comma = take_field(rest_, field);
    if (before_then_) {
      // Every field of the list has more text after it: at least then.
      if (!comma) {
        rest_ = then_;
        before_then_ = false;
      }
      return true;
    }
    return !field.empty() || !rest_.empty();
  }

private:
  std::string_view rest_;
  std::string_view then_;
  bool before_then_ = false;  // rest_ is still the list, and then_ comes after it
};

// The object name "interface:name" into out, in place of what it held; neither part is a view of out.
inline std::string& put_object_name(std::string& out, std::string_view interface_name, std::string_view name) {
  out.reserve(interface_name.size() + 1 + name.size());
  return out.assign(interface_name).append(1, ':').append(name);
}
// One more group of a descriptor's list after what out holds (an object name, or a list).
inline std::string& append_group(std::string& out, std::string_view group) { return out.append(", ").append(group); }

// True when the walk of text as a group list is one field that is all of it: text is not empty
// and has no "," and no blank at either end.
inline bool is_one_field(std::string_view text) noexcept {
  return !text.empty() && !is_field_blank(text.front()) && !is_field_blank(text.back()) &&
         text.find(',') == std::string_view::npos;
}

}  // namespace descriptor
