// The module table: loading module files (message 0), the recursive scan of the module folder, and the walks
// over the factories in module-name order.
#include "objman/delivery.h"
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"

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

h_module load_module(const std::string& path, std::string* reason, const std::string* module_file) {
  h_module module;
  std::string error;
  module.library = platform::load_library(path, &error, module_file);
  if (module.library == nullptr) {
    if (reason != nullptr) *reason = "not a library (" + error + ")";
    throw core::res_not_found;
  }
  module.owns_library = true;
  // A module built against another SDK would be called through a table it does not share: refused
  // before any call into it. One without the stamp was built from the contract alone and loads.
  if (const void* const stamp = platform::find_symbol(module.library, VEK_LAYOUT_STAMP_SYMBOL, &error)) {
    const uint32_t version = *static_cast<const uint32_t*>(stamp);
    if (version != vek_layout_version) {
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
  const bool replaces = manager.modules.count(record.name) != 0;
  if (replaces && manager.stage_ != t_stage::scanning) {
    trace_module(record.path, "refused: a module named " + record.name + " is loaded, and its objects may live");
    return core::res_failed;
  }
  if (refused_as_irregular(record.path, platform::is_regular_file(record.path))) return core::res_not_found;
  std::string reason;
  try {
    const t_delivery_mark mark(t_delivery_kind::loading, nullptr, msg_load_module, &record.path);
    t_module_file file{record.path, stamp_of(record.path), {}};
    h_module loaded = load_module(record.path, &reason);
    // The file's entry first: a table that cannot take it leaves the module unloaded.
    manager.module_files_[record.name] = std::move(file);
    manager.modules[record.name] = std::move(loaded);
    trace_module(record.path, replaces ? "replaced an earlier " + record.name : "loaded as " + record.name);
  } catch (core::t_result result) {
    trace_module(record.path, "refused: " + reason);
    return result;
  } catch (...) {
    trace_module(record.path, "refused: " + reason);  // and the error ends the scan
    throw;
  }
  return core::res_ok;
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
                    t_visited& visited) {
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
      count += scan_folder(sub_prefix, pattern, target, recursive, visited);
      continue;
    }
    if (refused_as_irregular(path, entry.is_regular)) continue;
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
  return scan_folder(prefix, pattern, target, recursive, visited);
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
