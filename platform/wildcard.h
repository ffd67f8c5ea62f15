// wildcard.h: the listing's pattern match, shared by both backends; not part of the interface.
#pragma once

#include <string>

namespace platform {

// True when the whole name matches the pattern: `*` any run of characters, `?` any one, every
// other character itself regardless of letter case (ASCII), as Windows compares names.
bool wildcard_matches(const std::string& pattern, const std::string& name);

}  // namespace platform
