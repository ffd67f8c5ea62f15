// The module table: message 0 and the recursive scan of the module folder that fill it, the
// listing, the reload's swap and the unloading at shutdown.
#include "objman/module_table.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/delivery_marks.h"
#include "objman/h_module.h"
#include "objman/module_files.h"
#include "objman/trace.h"
#include "platform/platform.h"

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

h_module_table::~h_module_table() { unload(); }

// ---- reading ------------------------------------------------------------------------------------

h_module_table::const_iterator h_module_table::first_answering(const std::string& interface_name) const {
  for (auto module = entries_.begin(); module != entries_.end(); ++module)
    if (module->second.factory->has_interface(interface_name) != 0) return module;
  return entries_.end();
}

void h_module_table::list(h_msg_modules& answer) const {
  const bool additions = answer.size >= sizeof(h_msg_modules);
  for (const auto& [name, module] : entries_) {
    if (!module.from_file()) {
      answer.modules.push_back({name, {}, false});
      continue;
    }
    const t_file_stamp now = stamp_of(module.file.path);
    answer.modules.push_back({name, platform::file_system_path(module.file.path), now != module.file.stamp});
    if (additions && module.file.copy.empty() && rewritten_in_place(module.file.stamp, now))
      answer.rewritten.push_back(name);
  }
  if (!additions) return;
  for (const auto& [path, reason] : refused_) answer.refused.push_back({platform::file_system_path(path), reason});
}

// ---- message 0 ----------------------------------------------------------------------------------

void h_module_table::open(bool in_place) {
  in_place_ = in_place;
  copies_.remove_abandoned();
}

core::t_result h_module_table::load(const h_msg_module& record) {
  if (stage_ == t_stage::unloading) {
    trace_module(record.path, "refused: the modules are being unloaded");
    return core::res_failed;
  }
  // A file that cannot load answers as such, whatever its name.
  if (refused_as_irregular(record.path, platform::is_regular_file(record.path))) {
    note_refused(record.path, "not a regular file");
    return core::res_not_found;
  }
  const bool replaces = entries_.count(record.name) != 0;
  if (replaces && stage_ != t_stage::scanning) {
    const std::string why = "a module named " + record.name + " is loaded, and its objects may live";
    trace_module(record.path, "refused: " + why);
    note_refused(record.path, why);
    return core::res_failed;
  }
  std::string reason;
  h_module loaded;
  try {
    const t_delivery_mark mark(t_delivery_kind::loading, nullptr, msg_load_module, &record.path);
    t_module_file file{record.path, {}, {}};
    if (in_place_) {
      file.stamp = stamp_of(record.path);
    } else {
      // The library is the engine's copy: the file itself stays free to be rebuilt in place.
      file.copy = copies_.copy(record.path, file.stamp, reason);
      if (file.copy.empty()) throw core::res_not_found;
    }
    loaded = open_file(std::move(file), reason);
    enter(record.name, std::move(loaded));
    refused_.erase(record.path);
    trace_module(record.path, replaces ? "replaced an earlier " + record.name : "loaded as " + record.name);
  } catch (core::t_result result) {
    discard(loaded);
    trace_module(record.path, "refused: " + reason);
    note_refused(record.path, reason);
    return result;
  } catch (...) {
    discard(loaded);
    trace_module(record.path, "refused: " + reason);  // and the error ends the scan
    throw;
  }
  return core::res_ok;
}

h_module h_module_table::open_file(t_module_file&& file, std::string& reason) {
  try {
    const std::string folder = folder_of(file.path);
    h_module loaded = load_module(file.copy.empty() ? file.path : file.copy, &reason, &folder, &file.path);
    loaded.file = std::move(file);
    return loaded;
  } catch (...) {
    copies_.remove(file.copy);
    throw;
  }
}

void h_module_table::enter(const std::string& name, h_module&& module) {
  // The entry's place first: a table that cannot take it leaves the module where it was.
  h_module& entry = entries_[name];
  const std::string earlier = std::exchange(entry.file.copy, {});
  entry = std::move(module);
  copies_.remove(earlier);  // its library went with the assignment
}

void h_module_table::link(const std::string& name, i_factory* factory) {
  h_module linked;
  linked.factory = factory;
  enter(name, std::move(linked));
}

void h_module_table::note_refused(const std::string& path, const std::string& reason) {
  refused_[path] = reason.empty() ? "refused" : reason;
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
                    t_visited& visited, h_module_table* noter) {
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

int32_t h_module_table::scan(const std::string& folder, const std::string& pattern, h_object* target, bool recursive,
                             h_module_table* noter) {
  const std::string prefix = prefix_of(folder);
  t_visited visited;
  // The folder itself counts as scanned, so that a link back to it is not followed. One that
  // cannot be told apart is listed all the same; a link back to it cannot be told apart either.
  first_visit(prefix, visited, nullptr);
  return scan_folder(prefix, pattern, target, recursive, visited, noter);
}

void h_module_table::load_each(const std::vector<std::string>& files, h_object* target) {
  for (const std::string& path : files) {
    const size_t folder_end = path.find_last_of("\\/");
    h_msg_module record(module_name_of(std::string_view(path).substr(folder_end + 1)), path, target);
    const core::t_result result = target->dispatch(msg_load_module, &record);
    if (result != core::res_ok)
      throw std::runtime_error("the module " + path + " did not load (result " + std::to_string(result) +
                               "; VEK1_TRACE=1 says why)");
  }
}

// ---- the reload ---------------------------------------------------------------------------------

bool h_module_table::exchange_file(const std::string& name, std::string& path) noexcept {
  const auto entry = entries_.find(name);
  if (entry == entries_.end() || !entry->second.from_file()) return false;
  entry->second.file.path.swap(path);
  return true;
}

h_module h_module_table::load_new_build(const h_module& module, std::string& reason) {
  t_module_file file{module.file.path, {}, {}};
  file.copy = copies_.copy(file.path, file.stamp, reason);
  if (file.copy.empty()) throw file.stamp.exists ? core::res_failed : core::res_not_found;
  const t_delivery_mark mark(t_delivery_kind::loading, nullptr, msg_reload_module, &module.file.path);
  return open_file(std::move(file), reason);
}

void h_module_table::discard(h_module& build) noexcept {
  build.unload();
  copies_.remove(std::exchange(build.file.copy, {}));
}

void h_module_table::make_room_to_swap() { retired_.reserve(retired_.size() + 1); }

void h_module_table::swap_in(const std::string& name, h_module&& build) noexcept {
  h_module& entry = entries_.find(name)->second;
  retired_.push_back(std::move(entry));
  entry = std::move(build);
}

void h_module_table::release_retired() noexcept {
  if (retired_.empty()) return;
  // Module code that unloading runs (a static destructor) makes nothing, as at shutdown.
  const t_stage was = stage_;
  stage_ = t_stage::unloading;
  while (!retired_.empty()) {
    discard(retired_.back());
    retired_.pop_back();
  }
  stage_ = was;
}

// ---- the shutdown -------------------------------------------------------------------------------

void h_module_table::unload() noexcept {
  stage_ = t_stage::unloading;
  t_entries leaving;
  leaving.swap(entries_);
  leaving.clear();
  release_retired();
  copies_.clear();  // no library is loaded from a copy any more
  stage_ = t_stage::running;
}
