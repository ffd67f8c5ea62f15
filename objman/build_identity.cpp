// Build identity, shell launch and the small services beside them.
#include "objman/build_identity.h"

#include <array>
#include <fstream>
#include <sstream>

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

std::string build_text() {
  std::ostringstream text;
  text << "Build " << VEK_BUILD_DATE << " " << VEK_BUILD_TIME;
  return text.str();
}

const std::string& edition_word(uint32_t index) {
  static const std::array<std::string, 16> editions = {"DEMO", "ALPHA", "BETA", "RC", "RELEASE",
                                                       "SPECIAL EDITION"};
  return editions[index & 0xF];
}

std::string build_file_text(uint32_t version_word, const std::string& text) {
  // Written explicitly, so that the file is the same bytes on every platform.
  const char* const line_end = "\r\n";
  std::ostringstream file;
  file << build_title << " ver " << std::hex << ((version_word >> 12) & 0xFF) << "." << ((version_word >> 4) & 0xFF)
       << " " << edition_word(version_word & 0xF) << line_end << text << line_end;
  return file.str();
}

void h_obj_man::write_build_file() {
  // A read-only file from an earlier run must not keep the new identity out.
  if (platform::file_attributes(build_file_name) != platform::attr_normal)
    platform::set_file_attributes(build_file_name, platform::attr_normal);
  std::ofstream file(build_file_name, std::ios::binary | std::ios::trunc);
  std::string text;
  const uint32_t word = build_info(text);
  // A folder that cannot take the file leaves it unwritten; the engine starts all the same.
  file << build_file_text(word, text);
}

uint32_t h_obj_man::build_info(std::string& text) {
  text = build_text();
  return build_version_word;
}

void* h_obj_man::shell_execute(const std::string& file, uint32_t flags, const std::string* parameters,
                               void* owner_window, const std::string* folder, const std::string* verb,
                               int32_t show) {
  // Flag bits other than these two mean nothing to the launch.
  const uint32_t known = flags & (platform::launch_keep_process | platform::launch_no_console);
  return platform::launch(file, known, parameters, owner_window, folder, verb, show);
}

// Keeps its place in the service table.
core::t_result h_obj_man::reserved_op(uint32_t, uint32_t, uint32_t) { return core::res_failed; }
