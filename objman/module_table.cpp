// The module table: loading module files (message 0), the recursive scan of the module folder, and the walks
// over the factories in module-name order.
#include "objman/delivery.h"
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"

#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>

#include "object/h_msg.h"
#include "object/layout_version.h"
#include "objman/made_here.h"
#include "objman/trace.h"
#include "platform/platform.h"

// ---- h_module ---------------------------------------------------------------------------------

h_module::h_module(h_module&& source) noexcept
    : library(source.library), factory(source.factory), owns_library(source.owns_library) {
  source.owns_library = false;
}

h_module& h_module::operator=(h_module&& source) noexcept {
  if (this == &source) return *this;
  unload();
  library = source.library;
  factory = source.factory;
  owns_library = source.owns_library;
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

// ---- message 0 ----------------------------------------------------------------------------------

namespace {

// The loader would wait forever on a FIFO, or read a device: only a regular file is loaded, by the
// scan and by message 0 alike.
bool refused_as_irregular(const std::string& path, bool is_regular) {
  if (is_regular) return false;
  trace_module(path, "refused: not a regular file");
  return true;
}

// A module's name: its file's name cut at the first ".".
std::string module_name_of(std::string_view file_name) {
  return std::string(file_name.substr(0, file_name.find('.')));
}

}  // namespace

core::t_result h_obj_man::on_load_module(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  if (arg == nullptr) return core::res_failed;
  const auto& record = *static_cast<const h_msg_module*>(arg);
  if (manager.stage_ == t_stage::unloading) {
    trace_module(record.path, "refused: the modules are being unloaded");
    return core::res_failed;
  }
  // A file that cannot load answers as such, whatever its name.
  if (refused_as_irregular(record.path, platform::is_regular_file(record.path))) {
    manager.note_refused(record.path, "not a regular file");
    return core::res_not_found;
  }
  const bool replaces = manager.modules.count(record.name) != 0;
  if (replaces && manager.stage_ != t_stage::scanning) {
    const std::string why = "a module named " + record.name + " is loaded, and its objects may live";
    trace_module(record.path, "refused: " + why);
    manager.note_refused(record.path, why);
    return core::res_failed;
  }
  std::string reason;
  t_module_file file{record.path, {}, {}};
  bool filed = false;
  try {
    const t_delivery_mark mark(t_delivery_kind::loading, nullptr, msg_load_module, &record.path);
    if (manager.in_place_) {
      file.stamp = stamp_of(record.path);
    } else {
      // The library is the engine's copy: the file itself stays free to be rebuilt in place.
      file.copy = manager.copies_.copy(record.path, file.stamp, reason);
      if (file.copy.empty()) throw core::res_not_found;
    }
    const std::string folder = folder_of(record.path);
    h_module loaded = load_module(file.copy.empty() ? record.path : file.copy, &reason, &folder, &record.path);
    // The file's entry first: a table that cannot take it leaves the module unloaded.
    t_module_file& entry = manager.module_files_[record.name];
    t_module_file earlier = std::move(entry);
    entry = std::move(file);
    filed = true;
    manager.modules[record.name] = std::move(loaded);
    manager.copies_.remove(earlier.copy);  // its library went with the assignment
    manager.refused_files_.erase(record.path);
    trace_module(record.path, replaces ? "replaced an earlier " + record.name : "loaded as " + record.name);
  } catch (core::t_result result) {
    if (!filed) manager.copies_.remove(file.copy);
    trace_module(record.path, "refused: " + reason);
    manager.note_refused(record.path, reason);
    return result;
  } catch (...) {
    if (!filed) manager.copies_.remove(file.copy);
    trace_module(record.path, "refused: " + reason);  // and the error ends the scan
    throw;
  }
  return core::res_ok;
}

void h_obj_man::note_refused(const std::string& path, const std::string& reason) {
  refused_files_[path] = reason.empty() ? "refused" : reason;
}

std::string folder_of(const std::string& path) {
  const size_t end = path.find_last_of("\\/");
  return end == std::string::npos ? std::string() : path.substr(0, end + 1);
}

void h_obj_man::unload_modules() noexcept {
  stage_ = t_stage::unloading;
  std::map<std::string, h_module> leaving;
  leaving.swap(modules);
  leaving.clear();
  stage_ = t_stage::running;
}

// ---- the scan ---------------------------------------------------------------------------------

namespace {

using t_visited = std::set<platform::t_file_identity>;

// The folder that prefix ("" or a path ending in a backslash) names; false for one already
// scanned, and for one that cannot be told apart from the others, since it might be.
bool first_visit(const std::string& prefix, t_visited& visited, std::string* reason) {
  platform::t_file_identity identity;
  std::string error;
  if (!platform::file_identity(prefix + ".", identity, &error)) {
    if (reason != nullptr) *reason = "cannot tell which folder it is (" + error + ")";
    return false;
  }
  if (!visited.insert(identity).second) {
    if (reason != nullptr) *reason = "a folder already scanned";
    return false;
  }
  return true;
}

std::string prefix_of(const std::string& folder) {
  if (!folder.empty() && folder.back() != '\\') return folder + '\\';
  return folder;
}

// Each real folder is listed once, whatever links lead to it, so that any tree of links ends.
int32_t scan_folder(const std::string& prefix, const std::string& pattern, h_object* target, bool recursive,
                    t_visited& visited, h_obj_man* noter) {
  platform::h_listing listing;
  platform::t_entry entry;
  if (!listing.first(prefix + pattern, entry)) return 0;
  int32_t count = 0;
  do {
    const std::string path = prefix + entry.name;
    // A backslash separates the folders of an engine path: in a name (POSIX allows it) it would
    // lead somewhere else, even out of the module folder.
    if (entry.name.find('\\') != std::string::npos) {
      // Shown as the system lists it: the folder in the platform's form, the name as it stands.
      if ((trace::requested() & trace::scan) != 0)
        trace::line("module", platform::file_system_path(prefix) + entry.name, "refused: a backslash in its name");
      if (noter != nullptr) noter->note_refused(path, "a backslash in its name");
      continue;
    }
    if (entry.is_directory) {
      if (!recursive || entry.name == "." || entry.name == "..") continue;
      const std::string sub_prefix = prefix_of(path);
      std::string reason;
      if (!first_visit(sub_prefix, visited, &reason)) {
        trace_module(path, "skipped: " + reason);
        continue;
      }
      count += scan_folder(sub_prefix, pattern, target, recursive, visited, noter);
      continue;
    }
    if (refused_as_irregular(path, entry.is_regular)) {
      if (noter != nullptr) noter->note_refused(path, "not a regular file");
      continue;
    }
    h_msg_module record(module_name_of(entry.name), path, target);
    if (target->dispatch(msg_load_module, &record) == core::res_ok) ++count;
  } while (listing.next(entry));
  return count;
}

}  // namespace

int32_t h_obj_man::scan_modules(const std::string& folder, const std::string& pattern, h_object* target,
                                bool recursive) {
  const std::string prefix = prefix_of(folder);
  t_visited visited;
  // The folder itself counts as scanned, so that a link back to it is not followed. One that
  // cannot be told apart is listed all the same; a link back to it cannot be told apart either.
  first_visit(prefix, visited, nullptr);
  return scan_folder(prefix, pattern, target, recursive, visited, dynamic_cast<h_obj_man*>(target));
}

void h_obj_man::load_files(const std::vector<std::string>& files) {
  for (const std::string& path : files) {
    const size_t folder_end = path.find_last_of("\\/");
    h_msg_module record(module_name_of(std::string_view(path).substr(folder_end + 1)), path, this);
    const core::t_result result = dispatch(msg_load_module, &record);
    if (result != core::res_ok)
      throw std::runtime_error("the module " + path + " did not load (result " + std::to_string(result) +
                               "; VEK1_TRACE=1 says why)");
  }
}

// ---- walks over the factories -------------------------------------------------------------------

void h_obj_man::list_offered_names(t_string_list& names) {
  for (auto& [module_name, module] : modules) {
    const uint32_t offered = module.factory->offered_name(0, nullptr);
    for (uint32_t i = 0; i < offered; ++i) {
      std::string name;
      if (module.factory->offered_name(i, &name) != 0) names.push_back(std::move(name));
    }
  }
}

void h_obj_man::notify_factory_of_removal(const h_object& object) {
  const std::string interface_name(descriptor::t_reader(object.name).interface_part());
  for (auto& [module_name, module] : modules) {
    if (module.factory->has_interface(interface_name) == 0) continue;
    module.factory->object_removed(interface_name);
    module.factory->object_removed(interface_name);
    return;
  }
}
