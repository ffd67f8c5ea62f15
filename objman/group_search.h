// How a lookup "object name, group list" finds its object, find_object's and a link's alike: an
// empty list searches "all" alone; any other, each group it names in order ("all" too, where it
// names it), each field trimmed as the group fields take it, and the first group that holds the
// name gives the object. The manager searches its groups so, and the cache inspector a file's.
#pragma once

#include <string_view>

#include "objman/descriptor.h"
#include "objman/group_table.h"

namespace group_search {

// held_in(group, is_all) is the object that the group holds under the name, or null; the first
// one found, or null.
template <class t_held_in>
auto first_listed(std::string_view list, t_held_in&& held_in) -> decltype(held_in(std::string_view(), true)) {
  std::string_view field;
  for (descriptor::t_group_fields fields(list); fields.next(field);)
    if (auto found = held_in(field, field == h_group_table::all_name)) return found;
  return nullptr;
}

// The same with the empty list, which searches "all" alone.
template <class t_held_in>
auto first_found(std::string_view list, t_held_in&& held_in) -> decltype(held_in(std::string_view(), true)) {
  if (list.empty()) return held_in(h_group_table::all_name, true);
  return first_listed(list, held_in);
}

}  // namespace group_search
