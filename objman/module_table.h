// The module table: every module the manager loaded, each entry whole (its name, library, factory,
// file and copy) in one container in module-name order, and where the table is in its life. Its
// operations are the scan of the module folder and message 0 that fill it, the swap of a reload,
// and the unloading at shutdown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "object/result.h"
#include "objman/h_module.h"
#include "objman/module_files.h"

class h_msg_module;
class h_msg_modules;
class h_object;

class h_module_table {
public:
  using t_entries = std::map<std::string, h_module>;  // by file name cut at the first "."
  using const_iterator = t_entries::const_iterator;
  // Only the start's scan replaces a module of a name already loaded: later, objects of the
  // earlier library may live. While the table is being emptied, module code that still runs (a
  // static destructor) may load nothing and make nothing.
  enum class t_stage : uint8_t { scanning, running, unloading };

  h_module_table() = default;
  h_module_table(const h_module_table&) = delete;
  h_module_table& operator=(const h_module_table&) = delete;
  ~h_module_table();

  // ---- reading ----
  const_iterator begin() const noexcept { return entries_.begin(); }
  const_iterator end() const noexcept { return entries_.end(); }
  size_t size() const noexcept { return entries_.size(); }
  bool empty() const noexcept { return entries_.empty(); }
  size_t count(const std::string& name) const { return entries_.count(name); }
  // Throws std::out_of_range for a name not loaded.
  const h_module& at(const std::string& name) const { return entries_.at(name); }
  // The first module, in name order, whose factory answers for interface_name; end() when none.
  const_iterator first_answering(const std::string& interface_name) const;
  t_stage stage() const noexcept { return stage_; }
  // msg_list_modules: every module with its file, then (in the grown record) the files refused.
  void list(h_msg_modules& answer) const;

  // ---- the start ----
  // Modules load from their own files (in_place) or from the engine's copies of them; the copies
  // folders that engines which no longer run left behind go.
  void open(bool in_place);
  // Message 0: the module file that record names, loaded (from a copy) and entered under its name.
  core::t_result load(const h_msg_module& record);
  // Enters factory, linked into the program, as the whole entry of name, without a library: a
  // module loaded under that name before goes, file and all.
  void link(const std::string& name, i_factory* factory);
  // A module file refused, and why, for the listing (the scan's own refusals too).
  void note_refused(const std::string& path, const std::string& reason);
  void start_running() noexcept { stage_ = t_stage::running; }
  // Sends msg_load_module to target for every file of folder that matches pattern (and, when
  // recursive, for the files of every matching sub-folder); answers how many loaded. What the scan
  // itself refuses goes to noter, when given.
  static int32_t scan(const std::string& folder, const std::string& pattern, h_object* target, bool recursive,
                      h_module_table* noter);
  // Sends msg_load_module to target for each file, named as the scan names it; throws
  // std::runtime_error for the first that does not load.
  static void load_each(const std::vector<std::string>& files, h_object* target);

  // ---- the reload ----
  // Exchanges the file of a module loaded from one with path; false, with nothing changed, for
  // any other name.
  bool exchange_file(const std::string& name, std::string& path) noexcept;
  // The new build of a module loaded from a file: a fresh copy of its file loaded, whatever the
  // setting. A failure throws its t_result with the reason in reason and leaves no copy.
  h_module load_new_build(const h_module& module, std::string& reason);
  // A new build that does not take its module's place: unloaded, and its copy removed.
  void discard(h_module& build) noexcept;
  // Room for the swap's retired library, so that the swap cannot fail.
  void make_room_to_swap();
  // The new build takes name's entry; the old library stays loaded (retired) until
  // release_retired, since a step that may run its code can still be on the stack.
  void swap_in(const std::string& name, h_module&& build) noexcept;
  // Unloads the libraries that reloads replaced, with their copies.
  void release_retired() noexcept;

  // ---- the shutdown ----
  // Unloads every library, with the table already empty for the module code that runs meanwhile,
  // then the retired ones, and removes every copy.
  void unload() noexcept;

private:
  // Loads the library of file (from its copy, when it has one) into an entry that names file.
  // A failure throws as load_module does, with the reason in reason, and removes the copy.
  h_module open_file(t_module_file&& file, std::string& reason);
  // Puts module in name's entry; the library and the copy of the one it replaces go.
  void enter(const std::string& name, h_module&& module);

  t_module_copies copies_;  // the copies the modules are loaded from; outlives every entry
  t_entries entries_;
  std::vector<h_module> retired_;  // libraries a reload replaced, kept loaded until released
  std::map<std::string, std::string> refused_;  // by path: module files refused, and why
  t_stage stage_ = t_stage::scanning;
  bool in_place_ = false;  // modules are loaded from their own files (a setting)
};
