// The module table: loading module files (message 0), the recursive scan of the module folder, and the walks
// over the factories in module-name order.
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"

#include "object/h_msg.h"

#include "objman/trace.h"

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

h_module load_module(const std::string& path, std::string* reason) {
  h_module module;
  std::string error;
  module.library = platform::load_library(path, &error);
  if (module.library == nullptr) {
    if (reason != nullptr) *reason = "not a library (" + error + ")";
    throw core::res_not_found;
  }
  module.owns_library = true;
  void* const get_factory = platform::find_symbol(module.library, "GetFactory", &error);
  if (get_factory == nullptr) {
    if (reason != nullptr) *reason = "no GetFactory (" + error + ")";
    module.unload();
    throw core::res_failed;
  }
  module.factory = reinterpret_cast<t_get_factory>(get_factory)();
  // A null factory would be called through later: refuse it like a missing export.
  if (module.factory == nullptr) {
    if (reason != nullptr) *reason = "GetFactory returned null";
    module.unload();
    throw core::res_failed;
  }
  return module;
}

// ---- message 0 ----------------------------------------------------------------------------------

core::t_result h_obj_man::on_load_module(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  if (arg == nullptr) return core::res_failed;
  const auto& record = *static_cast<const h_msg_module*>(arg);
  std::string reason;
  try {
    h_module loaded = load_module(record.path, &reason);
    const bool replaces = manager.modules.count(record.name) != 0;
    manager.modules[record.name] = std::move(loaded);
    trace_module(record.path, replaces ? "replaced an earlier " + record.name : "loaded as " + record.name);
  } catch (core::t_result result) {
    trace_module(record.path, "refused: " + reason);
    return result;
  }
  return core::res_ok;
}

// ---- the scan ---------------------------------------------------------------------------------

int32_t h_obj_man::scan_modules(const std::string& folder, const std::string& pattern, h_object* target,
                                bool recursive) {
  std::string prefix = folder;
  if (!prefix.empty() && prefix.back() != '\\') prefix += '\\';
  platform::h_listing listing;
  platform::t_entry entry;
  if (!listing.first(prefix + pattern, entry)) return 0;
  int32_t count = 0;
  do {
    if (entry.is_directory) {
      if (recursive && entry.name != "." && entry.name != "..")
        count += scan_modules(prefix + entry.name, pattern, target, recursive);
      continue;
    }
    h_msg_module record(entry.name.substr(0, entry.name.find('.')), prefix + entry.name, target);
    if (target->dispatch(msg_load_module, &record) == core::res_ok) ++count;
  } while (listing.next(entry));
  return count;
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
  std::string interface_name;
  descriptor::interface_of(object.name, interface_name);
  for (auto& [module_name, module] : modules) {
    if (module.factory->has_interface(interface_name) == 0) continue;
    module.factory->object_removed(interface_name);
    module.factory->object_removed(interface_name);
    return;
  }
}
