// The build identity: the text and version word of build_info, and "build.txt" at start-up.
#include "objman/build_identity.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "objman/h_obj_man.h"
#include "platform/platform.h"

#ifndef VEK_BUILD_DATE
#error "VEK_BUILD_DATE must name the build date, for example \"Mar 15 2006\""
#endif
#ifndef VEK_BUILD_TIME
#error "VEK_BUILD_TIME must name the build time, for example \"00:00:33\""
#endif

namespace {

const char* const build_file_name = "build.txt";

}  // namespace

// Built as strings, not streams: a stream that runs out of memory drops the rest of its text
// without a word, and "build.txt" would be written cut short.
std::string build_text() { return std::string("Build ") + VEK_BUILD_DATE + " " + VEK_BUILD_TIME; }

const std::string& edition_word(uint32_t index) {
  static const std::array<std::string, 16> editions = {"DEMO", "ALPHA", "BETA", "RC", "RELEASE",
                                                       "SPECIAL EDITION"};
  return editions[index & 0xF];
}

std::string build_file_text(uint32_t version_word, const std::string& text) {
  char version[32];
  std::snprintf(version, sizeof version, " ver %x.%x ", unsigned((version_word >> 12) & 0xFF),
                unsigned((version_word >> 4) & 0xFF));
  // Written explicitly, so that the file is the same bytes on every platform.
  const char* const line_end = "\r\n";
  return std::string(build_title) + version + edition_word(version_word & 0xF) + line_end + text + line_end;
}

void h_obj_man::write_build_file() {
  // A read-only file from an earlier run must not keep the new identity out.
  if (platform::file_attributes(build_file_name) != platform::attr_normal)
    platform::set_file_attributes(build_file_name, platform::attr_normal);
  std::string text;
  const uint32_t word = build_info(text);
  // A folder that cannot take the file, or a "build.txt" that is no regular file (a FIFO would
  // block the start), leaves it unwritten; the engine starts all the same.
  platform::write_file(build_file_name, build_file_text(word, text));
}

uint32_t h_obj_man::build_info(std::string& text) {
  text = build_text();
  return build_version_word;
}
