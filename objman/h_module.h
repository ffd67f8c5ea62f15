// One entry of the module table: a loaded library and the factory its GetFactory returned.
// Ownership of the library moves on assignment and is never shared.
#pragma once

#include <string>

#include "object/i_factory.h"
#include "platform/platform.h"

class h_module {
public:
  platform::t_library library = nullptr;  // the loaded library; null when none
  i_factory* factory = nullptr;           // what GetFactory returned; null when none
  bool owns_library = false;              // this entry unloads library when destroyed or overwritten

  h_module() = default;
  h_module(const h_module&) = delete;
  // Takes the source's three fields; the source keeps its values but no longer owns the library.
  h_module& operator=(h_module&& source) noexcept;
  h_module(h_module&& source) noexcept;
  ~h_module();

  // Unloads an owned library and clears all three fields.
  void unload() noexcept;
};

// Loads one module file and obtains its factory. Throws core::res_not_found when the file cannot
// be loaded and core::res_failed when it exports no GetFactory or GetFactory answers null; the
// platform's reason goes to reason when given.
// dependency_folder, when given, is where the libraries it needs beside it are found (those beside
// the module's own file, for a module loaded from a copy). A module loaded from a copy gives
// `module_file`, the file the copy was made from, under which a crash in it is reported.
h_module load_module(const std::string& path, std::string* reason = nullptr,
                     const std::string* dependency_folder = nullptr, const std::string* module_file = nullptr);

// The folder part of an engine path, with its separator ("bin\" for "bin\m.dll"); empty for a
// bare file name.
std::string folder_of(const std::string& path);
