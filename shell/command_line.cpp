/*
 * Splits command-line text into the two settings, and builds such text from an argument array.
 */
#include "shell/command_line.h"

#include "objman/fields.h"

t_settings read_settings(const std::string& command_line) {
  std::string rest = command_line;
  std::string field;
  t_settings settings;
  // Must come before the module folder: both calls consume the same rest.
  settings.descriptor = next_field(rest, field_separator, field_blanks, field) ? field : default_descriptor;
  settings.module_folder = next_field(rest, field_separator, field_blanks, field) ? field : default_module_folder;
  return settings;
}

std::string joined_arguments(int argc, const char* const* argv) {
  std::string text;
  // With argc 0 or 1 the text stays empty.
  for (int i = 1; i < argc; ++i) {
    if (i > 1) text += ' ';
    text += argv[i];
  }
  return text;
}
