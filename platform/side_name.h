// side_name.h: the name under which a replacement writes the new content beside its file, the
// same on every platform; not part of the interface.
#pragma once

#include <cstdint>
#include <string>

namespace platform::side {

// The longest file name that this names a side file after; a longer one gives a short stem, so
// that the side name fits wherever the file's own name does.
inline constexpr size_t longest_stem = 200;

// A candidate name (no folder) for the side file of the file named `base`: the base or, when it
// is long, a short stem, then a part that differs with `process` and every call, then
// ".saving". The caller creates it exclusively and asks again when the name is taken.
std::string candidate(const std::string& base, uint64_t process);

}  // namespace platform::side
