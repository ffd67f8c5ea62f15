// The build identity: the version word, the edition table, the title and the text of "build.txt".
// The build date and time come from the build settings VEK_BUILD_DATE and VEK_BUILD_TIME.
#pragma once

#include <cstdint>
#include <string>

// Bits 12 to 19 the major version, 4 to 11 the minor, 0 to 3 the edition (an index into the
// edition table).
inline constexpr uint32_t build_version_word = 0x1030;

inline constexpr const char* build_title = "ASHEN VANGUARD: R-33 Crawler Command VEK_1 engine";

// "Build " followed by the build date, a space and the build time.
std::string build_text();

// The edition word of an index (0 to 15); the indexes from 6 on have none.
const std::string& edition_word(uint32_t index);

// The two lines of "build.txt", each ended by carriage return and line feed on every platform:
// the title with the version in lower-case hexadecimal and the edition word, then the build text.
std::string build_file_text(uint32_t version_word, const std::string& text);
