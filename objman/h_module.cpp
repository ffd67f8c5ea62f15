// A module's library loaded and its factory obtained, and the entry that owns them.
#include "objman/h_module.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "object/i_factory.h"
#include "object/layout_version.h"
#include "object/result.h"
#include "objman/remade_exceptions.h"
#include "platform/platform.h"

h_module::h_module(h_module&& source) noexcept
    : library(source.library),
      factory(source.factory),
      owns_library(source.owns_library),
      file(std::exchange(source.file, {})) {
  source.owns_library = false;
}

h_module& h_module::operator=(h_module&& source) noexcept {
  if (this == &source) return *this;
  unload();
  library = source.library;
  factory = source.factory;
  owns_library = source.owns_library;
  file = std::exchange(source.file, {});
  source.owns_library = false;
  return *this;
}

h_module::~h_module() { unload(); }

void h_module::unload() noexcept {
  if (owns_library) platform::unload_library(library);
  library = nullptr;
  factory = nullptr;
  owns_library = false;
}

h_module load_module(const std::string& path, std::string* reason, const std::string* dependency_folder,
                     const std::string* module_file) {
  h_module module;
  std::string error;
  module.library = dependency_folder != nullptr
                       ? platform::load_library_from(path, *dependency_folder, &error, module_file)
                       : platform::load_library(path, &error, module_file);
  if (module.library == nullptr) {
    if (reason != nullptr) *reason = "not a library (" + error + ")";
    throw core::res_not_found;
  }
  module.owns_library = true;
  // A module built against another SDK would be called through a table it does not share: refused
  // before any call into it. One without the stamp was built from the contract alone and loads.
  // The stamp is read only where it is the module's own data: the loader's lookup would search
  // the libraries it needs too, and run module code for a symbol resolved at run time.
  const void* stamp = nullptr;
  switch (platform::find_data_object(module.library, VEK_LAYOUT_STAMP_SYMBOL, sizeof(uint32_t), stamp, error)) {
    case platform::t_data_symbol::absent:
      break;
    case platform::t_data_symbol::refused:
      if (reason != nullptr) *reason = "its SDK stamp cannot be read: " + error;
      module.unload();
      throw core::res_failed;
    case platform::t_data_symbol::found: {
      uint32_t version = 0;
      std::memcpy(&version, stamp, sizeof version);
      if (version == vek_layout_version) break;
      if (reason != nullptr)
        *reason = "built for SDK layout " + std::to_string(version) + ", the engine's is " +
                  std::to_string(vek_layout_version);
      module.unload();
      throw core::res_failed;
    }
  }
  void* const get_factory = platform::find_symbol(module.library, "GetFactory", &error);
  if (get_factory == nullptr) {
    if (reason != nullptr) *reason = "no GetFactory (" + error + ")";
    module.unload();
    throw core::res_failed;
  }
  try {
    module.factory = reinterpret_cast<t_get_factory>(get_factory)();
  } catch (...) {
    // What GetFactory threw may need the library, which goes when this function is left.
    if (reason != nullptr) *reason = "GetFactory threw";
    rethrow_made_here();
  }
  // A null factory would be called through later: refuse it like a missing export.
  if (module.factory == nullptr) {
    if (reason != nullptr) *reason = "GetFactory returned null";
    module.unload();
    throw core::res_failed;
  }
  return module;
}

std::string folder_of(const std::string& path) {
  const size_t end = path.find_last_of("\\/");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}
