// The engine's two command-line settings: the main-object descriptor and the module folder.
#pragma once

#include <string>

inline constexpr const char* default_descriptor = "i_editmode:editmode";
inline constexpr const char* default_module_folder = "bin";

struct t_settings {
  std::string descriptor;     // the main object to create; empty: none
  std::string module_folder;  // where the modules are; empty: the current folder
};

// Takes the two comma-separated fields off the command-line text. A setting falls back to its
// default only when nothing at all is left of the text; an empty field stays empty.
t_settings read_settings(const std::string& command_line);

// The command-line text of a POSIX program: the arguments after the program name joined by
// single spaces, so that quoting the whole text or not gives the same settings.
std::string joined_arguments(int argc, const char* const* argv);
