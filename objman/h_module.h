// One entry of the module table: a loaded library, the factory its GetFactory returned, and the
// file it was loaded from. Ownership of the library moves with the entry and is never shared.
#pragma once

#include <string>

#include "object/i_factory.h"
#include "objman/module_files.h"
#include "platform/platform.h"

class h_module {
public:
  platform::t_library library = nullptr;  // the loaded library; null when none
  i_factory* factory = nullptr;           // what GetFactory returned; null when none
  bool owns_library = false;              // this entry unloads library when destroyed or overwritten
  t_module_file file;                     // where it came from; path empty: a factory linked in

  h_module() = default;
  h_module(const h_module&) = delete;
  // Takes the source's fields, its file moved; the source keeps its library and factory but no
  // longer owns the library.
  h_module& operator=(h_module&& source) noexcept;
  h_module(h_module&& source) noexcept;
  ~h_module();

  // Unloads an owned library and clears the library and the factory; the file stays named, so
  // that whoever made the copy can remove it.
  void unload() noexcept;
  // Loaded from a file, which a reload can load again.
  bool from_file() const noexcept { return !file.path.empty(); }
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
