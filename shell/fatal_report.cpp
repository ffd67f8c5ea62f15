#include "shell/fatal_report.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"

namespace {

const char* const report_file_name = "last_bug.txt";

// One row per code: the headline, then the numbered hints.
const std::array<const char*, err_invalid_code + 1> rows = {
    // err_general: the only row without a line end of its own
    "Unknown error",
    // err_video_mode
    "Impossible to enable videomode.\n"
    "1 DirectX 9.0c not installed.\n"
    "2 Install last drivers for your video card.\n"
    "3 Your video card not supports DirectX 8.0+.\n"
    "4 Incorrect video settings.\n",
    // err_video_features
    "Your video card not supports required features.\n"
    "1 Install last drivers for video card.\n"
    "2 Buy new video card.\n",
    // err_texture_load
    "Impossible to load texture.\n"
    "1 Set Managed textures to Yes in configurator.\n"
    "2 Re-install the game.\n",
    // err_mesh_load
    "Impossible to load mesh.\n"
    "1 Re-install the game.\n",
    // err_shader_load
    "Impossible to load shader.\n"
    "1 Re-install the game.\n"
    "2 Install last drivers for video card.\n"
    "3 Set Vertex processing to Software in configurator.\n"
    "4 Buy new video card.\n",
    // err_device_reset
    "Impossible to reset device.\n"
    "1 Restart the game.\n"
    "2 Install last drivers for video card.\n"
    "3 Install new version of DirectX.\n"
    "4 Buy new video card.\n",
    // err_sync
    "Program cache damaged, objects linked incorrectly.\n"
    "1 Re-install the game.\n",
    // err_run
    "Impossible to run the game. Perhaps program cache is damaged.\n"
    "1 Re-install the game.\n",
    // err_net_init
    "Impossible to initialize the net.\n"
    "1 DirectX 9.0c is not installed.\n"
    "2 Netcard is missing or not working properly.\n"
    "3 TCP/IP is not adjusted.\n"
    "4 WinGate or familiar program is running. Disable it.\n",
    // err_no_object
    "Impossible to find POL.\n"
    "1 Some .dll in BIN folder is missing.\n"
    "2 Re-install the game.\n"
    "3 Wrong path.\n",
    // err_level_load
    "Error when generating or loading level.\n"
    "1 Re-install the game.\n"
    "2 Delete all files in LEVELS folder.\n",
    // err_level_crc
    "Wrong level CRC.\n"
    "1 Re-install the game.\n"
    "2 Delete all files in LEVELS folder.\n",
    // err_sound_init
    "Error when initializing sound library.\n"
    "1 Sound card is missing.\n"
    "2 DirectX 9.0c is not installed.\n"
    "3 Sound card drivers have been installed incorrectly.\n",
    // err_interface_init
    "Error when initializing interface.\n"
    "1 Wrong user tank type.\n",
    // err_profile_read
    "Error when reading user profile.\n"
    "1 User profile is corrupted.\n"
    "2 Profile info not match user description.\n"
    "3 File user_.pd is missing.\n",
    // err_invalid_code
    "Unknown error code.\n",
};

// The report is a text file: its line ends are the two characters on every platform.
void append_text_lines(std::string& out, const char* text) {
  for (; *text != '\0'; ++text) {
    if (*text == '\n') out += '\r';
    out += *text;
  }
}

}  // namespace

std::string fatal_report_text(int32_t code) {
  const int32_t shown = code >= err_general && code <= err_invalid_code ? code : err_invalid_code;
  char number[8];
  std::snprintf(number, sizeof number, "%04u", static_cast<unsigned>(shown));
  std::string text = number;
  text += ":  Error:\r\n";
  append_text_lines(text, rows[static_cast<size_t>(shown)]);
  text += "\r\n";
  return text;
}

namespace {

void copy_to_standard_error(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

[[noreturn]] void report_code(int32_t code) noexcept {
  try {
    const std::string text = fatal_report_text(code);
    // Only into a regular file: a "last_bug.txt" that is a FIFO or a device gets nothing, and is
    // not shown either.
    const bool written = platform::write_file(report_file_name, text);
    const bool shown = platform::show_document(report_file_name);
    if (!written && !shown) copy_to_standard_error(text);
  } catch (...) {
    // No memory left for the report itself: standard error says so in a line of its own.
    std::fputs("vek1: a fatal error, and no memory left to report it\n", stderr);
  }
  std::exit(1);
}

}  // namespace

void report_fatal_error(const errors::h_except& error) { report_code(error.code); }

void report_critical_failure() noexcept {
  try {
    report_fatal_error(errors::h_except("critical failure", err_general));
  } catch (...) {
    report_code(err_general);
  }
}
