// Names of every awkward length for the tests of the name indexes and the member list.
#pragma once

#include <string>
#include <vector>

// Names of every awkward length (empty, one byte, around the eight-byte steps of the hash and the
// order, long), many sharing long prefixes as a group's names do.
inline std::vector<std::string> awkward_names(size_t count) {
  std::vector<std::string> names = {"", "a", std::string(24, 'x'), std::string(25, 'x'), std::string(1000, 'x'),
                                    std::string(1000, 'x') + "y", "i_n:", "i_n:\xff", std::string("i_n:\0z", 6)};
  for (size_t i = 0; names.size() < count; ++i)
    names.push_back((i % 5 == 0 ? "i_long_interface_name_past_two_words:" : "i_n:") + std::to_string(i * 7919 % 100003));
  return names;
}
