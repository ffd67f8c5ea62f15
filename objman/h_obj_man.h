// The object manager: the core object that owns the module table, the groups and through the
// group "all" every object it created. Constructing it starts the engine; destroying it shuts
// the engine down (every object first, then every module).
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "object/i_factory.h"
#include "object/i_objman.h"
#include "objman/group_table.h"
#include "objman/name_key.h"
#include "objman/trace.h"

class h_module_table;
class h_msg_reload;

class h_obj_man : public i_objman {
public:
  std::string cache_path;                       // program cache of the last load with start
  // The object that receives msg_run; null until created, and once it is removed.
  h_object* main_object() const noexcept { return main_object_; }
  std::map<std::string, std::string> text_map;  // emptied by groups_empty; nothing stores into it

  // Loads every module of module_folder and creates the main object that descriptor names (none
  // when it is empty). It lives outside the free store, so msg_destroy sent to it does nothing.
  h_obj_man(const std::string& descriptor, const std::string& module_folder);
  // What a manager started without the engine's process around it (the test host of a module's
  // tests, host/h_host.h) loads: the folder as the engine's scan does, when one is given; then each
  // file as the scan loads a file of that name (one that does not load ends the start with a
  // std::runtime_error naming it); then each factory linked into the program, entered as a module
  // without a library.
  struct t_hosted {
    const std::string* module_folder = nullptr;
    std::vector<std::string> module_files;
    std::vector<std::pair<std::string, i_factory*>> linked;  // module name, factory
  };
  // The same start as above, but it writes no "build.txt" and loads what hosted names.
  h_obj_man(const std::string& descriptor, const t_hosted& hosted);
  // Shuts down if shutdown() has not; an error on the way is dropped.
  ~h_obj_man() noexcept override;

  // Destroys every object, then unloads every module, and then throws the first error that module
  // code threw on the way (re-made in the core, so that it needs no module). Module code that
  // throws does not stop the shutdown; errors after the first are dropped. Once done, the manager
  // holds nothing; calling it again does nothing.
  void shutdown();

  // Every message as h_object delivers it, except msg_destroy, which answers res_unhandled.
  core::t_result dispatch(int32_t msg, void* arg) override;

  core::t_result add_to_group(h_object* object, const std::string* group) override;
  core::t_result find_object(const std::string& text, h_object** result) override;
  core::t_result remove_from_group(h_object* object, const std::string* group) override;
  core::t_result broadcast(int32_t msg, void* arg, const std::string* group) override;
  core::t_result save_cache(const std::string& file, const std::string* start,
                            const std::string* group) override;
  core::t_result load_cache(const std::string& file, std::string* start_out, int32_t start,
                            t_string_list* skipped) override;
  core::t_result reserved_op(uint32_t, uint32_t, uint32_t) override;
  core::t_result add_to_group_of(h_object* object, h_object* holder) override;
  void list_offered_names(t_string_list& names) override;
  void list_groups(t_string_list& names) override;
  void list_group_objects(t_string_list& names, const std::string& group) override;
  std::string& interface_part(std::string& result, const std::string& descriptor) override;
  std::string& name_part(std::string& result, const std::string& descriptor) override;
  std::string& object_name_of(std::string& result, const std::string& descriptor) override;
  bool drop_empty_groups() override;
  bool groups_empty() override;
  const std::string* object_name(h_object* object) override;
  void list_links(h_object* object, t_string_list& names, bool critical_only) override;
  void rename_links(const t_string_list& names, const t_string_list& interfaces,
                    h_object* object) override;
  void list_unresolved_links(t_string_list& names, const std::string* group) override;
  bool same_interface(h_object* a, h_object* b) override;
  void create_with_dependencies(const std::string& descriptor, t_string_list& failed) override;
  uint32_t build_info(std::string& text) override;
  void* shell_execute(const std::string& file, uint32_t flags, const std::string* parameters,
                      void* owner_window, const std::string* folder, const std::string* verb,
                      int32_t show) override;
  std::string& current_cache_path(std::string& result) override;

  // Sends msg_load_module to target for every file of folder that matches pattern (and, when
  // recursive, for the files of every matching sub-folder); answers how many loaded.
  static int32_t scan_modules(const std::string& folder, const std::string& pattern, h_object* target,
                              bool recursive);
  // The group list of a descriptor: everything after its first ",".
  static std::string params_part(const std::string& descriptor);
  // Message 32 with the module's new build taken from file (the test host's reload), which is the
  // module's file from then on when the reload goes ahead; the module's own file otherwise.
  core::t_result reload_from(const std::string& file, h_msg_reload& request);
  // The groups, for reading.
  const h_group_table& group_table() const noexcept { return table_; }
  // The modules, for reading.
  const h_module_table& module_table() const noexcept { return *modules_; }
  // Enters factory, linked into the program, as the module module_name without a library, in
  // place of any module of that name (as the start enters t_hosted's linked factories).
  void link_factory(const std::string& module_name, i_factory* factory);

private:
  static const t_handler_row handler_table[7];
  static core::t_result on_load_module(h_object* self, void* arg);
  static core::t_result on_create(h_object* self, void* arg);
  static core::t_result on_run(h_object* self, void* arg);
  static core::t_result on_reload_module(h_object* self, void* arg);
  static core::t_result on_list_modules(h_object* self, void* arg);
  static core::t_result on_load_failure(h_object* self, void* arg);
  static core::t_result on_write_file(h_object* self, void* arg);

  // Why a creation was not served, noted where it failed (only there) for the load that asked
  // and for the trace.
  enum class t_unserved_why : uint8_t { no_factory, refused, threw, unloading, replaced };
  struct t_unserved {
    const h_msg_create* request = nullptr;  // the request it answered
    t_unserved_why why = t_unserved_why::no_factory;
    std::string module;                     // whose factory refused or threw (only then set)
    core::t_result thrown = core::res_ok;   // what it threw
  };
  // A few stores where no factory served: the module's name only where one refused or threw.
  void note_unserved(const h_msg_create& request, t_unserved_why why, const std::string* module,
                     core::t_result thrown = core::res_ok);
  void trace_unserved(const h_msg_create& request) const;
  std::string unserved_text(const std::string& descriptor) const;

  // Why the last load failed, for message 34; a load that does not fail leaves result res_ok.
  struct t_load_failure {
    core::t_result result = core::res_ok;
    uint32_t block = 0;  // counted from 1; 0: outside the blocks
    uint32_t count = 0;
    std::string descriptor;
    uint64_t offset = 0;
    uint32_t size = 0;
    std::string why;
  };
  core::t_result read_cache(const std::string& file, std::string* start_out, int32_t start, t_string_list* skipped);
  // Keeps what failed (and traces it); answers its result.
  core::t_result load_failed(const std::string& file, t_load_failure failure);
  // The trace's line for a block of a load.
  void trace_block(const std::string& file, const t_load_failure& block, const std::string& outcome) const;

  // broadcast's msg_link with the link category traced: each member's links that did not resolve.
  void link_members_traced(const std::string& group_name);
  void trace_unresolved(h_object* member, bool critical_failed);

  // One object of a reload: the object and its name, which outlives it, and the record it is
  // filed under in "all" while nothing has changed in the table since the set was taken.
  struct t_reloaded {
    h_object* object;
    std::string name;
    const t_name_record* record;
  };

  // One object of a removal from "all" under way.
  struct t_leaving {
    h_object* object;
    t_name_key key;        // its entry's key in "all"
    std::string pending;   // the member of its own group whose removal was started last
    bool has_pending;      // pending is set and its entry not yet looked at again
  };
  // What a removal from "all" gives once complete: at shutdown the first error thrown by module
  // code on the way (the shutdown re-makes it); else the first t_result thrown for the object asked for.
  struct t_removal_outcome {
    std::exception_ptr error;
    core::t_result result = core::res_ok;
  };

  // The routes of one service call (objman/service_routes.h).
  class h_routes;
  // Finds the object a creation record names, or makes it through the first factory that can.
  h_object* create_object(const h_msg_create& request, const h_routes& routes);
  // Files a new object in the groups of its descriptor, then in "all", as add_to_group does.
  void file_created(h_object* made, const std::string& descriptor, const h_routes& routes);
  // add_to_group's steps.
  core::t_result file_checked(h_object* object, const std::string* group, const h_routes& routes);
  // remove_from_group's steps.
  core::t_result unfile_checked(h_object* object, const std::string* group, const h_routes& routes);
  void write_build_file();
  // The start after "build.txt": the modules, then the main object.
  void start(const std::string& descriptor, const t_hosted& load);
  // broadcast's removal of every member of a group.
  void destroy_members(const std::string& group_name);
  // The reload's steps (objman/reload.cpp).
  class h_reload;  // one reload under way, its steps and what they share
  core::t_result reload_module(h_msg_reload& request);
  // The module's objects, in name order; everyone receives every object of "all" as it was.
  std::vector<t_reloaded> objects_of_module(const std::string& module_name, std::vector<h_object*>& everyone);
  bool dispatching(const std::vector<t_reloaded>& set, const h_object* sender) const;
  // The set's blocks, and where each begins in them.
  std::string save_to_memory(const std::vector<t_reloaded>& set, std::vector<uint64_t>& offsets);
  // One object of the set made from its block (in at it, or none) by the first factory that makes
  // it, with factory in the place of module_name's, and filed nowhere; null with why when it
  // cannot come over. Throws only what its answer cannot be made without.
  h_object* make_unfiled(const std::string& module_name, i_factory& factory, const std::string& descriptor,
                         std::istream* in, uint32_t size, std::string& why);
  // Destroys an object that no group holds; what its destructor throws is dropped.
  static void destroy_unfiled(h_object* object) noexcept;
  // The objects "all" holds that everyone (sorted here) did not.
  std::vector<std::string> made_meanwhile(std::vector<h_object*>& everyone) const;
  // Removes each object of the set still in "all"; the first that stays (its factory refused) is
  // given in kept.
  void remove_set(const std::vector<t_reloaded>& set, const t_reloaded*& kept);
  // Makes the set again through message 1 from the image, each block read from its offset; an
  // object whose creation throws is one that failed, and the rest still come back. Answers the
  // first exception other than a t_result, for the caller to pass on once every link is resolved
  // again.
  // The names of the set move into the answer.
  std::exception_ptr make_again(std::string image, const std::vector<uint64_t>& offsets,
                                std::vector<t_reloaded>& set, h_msg_reload* answer);
  // Every link of the objects in "all" that points at an object of gone (sorted) points at nothing.
  void unlink_from(const std::vector<h_object*>& gone) noexcept;
  std::exception_ptr destroy_all_objects() noexcept;
  // Destroys each object that "all" still holds on its own, without the order of own groups,
  // which needs memory; the first error thrown by module code goes to first.
  void destroy_left_alone(std::exception_ptr& first) noexcept;
  bool under_way(const h_object* object) const;
  void push_leaving(h_object* object, std::string_view key);
  void pop_leaving() noexcept;
  core::t_result remove_from_all(h_object* member, std::string_view key);
  core::t_result remove_through_table(h_object* object, std::string_view key);
  void finish_removal(bool asked, t_removal_outcome& outcome);
  // Where an object's entry in "all" is for its final removal: under key, left once the object is
  // destroyed (while it is, the work list tells that its removal is under way); or, without a key,
  // when memory ran out at shutdown (so that none is copied), record, the first of "all", left
  // before the object is destroyed, so that its destructor cannot start its removal again.
  struct t_entry_in_all {
    const t_name_key* key;
    const t_name_record* record;
  };
  // The final removal of an object whose own group is gone: its factory hears of it, it leaves
  // every group but "all", the main object no longer points at it, it is destroyed and it leaves
  // "all". A factory that refuses with a t_result keeps it (never at shutdown), and any other
  // exception from the notification passes through before anything else is done; an object whose
  // destructor threw is gone all the same, and the error travels on once it left "all". At
  // shutdown nothing stops the steps, and the first error goes to outcome. False when the object
  // stays: refused, or, with a record, the notification changed "all" so that record is no longer
  // its first (the caller looks again).
  bool remove_finally(h_object* object, t_entry_in_all entry, bool asked, t_removal_outcome& outcome);
  void notify_factory_of_removal(const h_object& object);
  // The object "all" holds under name, or null.
  h_object* all_in(std::string_view name) const noexcept { return table_.all_in(name); }
  // find_object's search of a key already cut from its text, in the groups list names.
  core::t_result find_key(std::string_view key, std::string_view list, h_object** result);

  h_group_table table_;
  std::vector<t_leaving> leaving_;  // the work list of the removals from "all" under way
  // The objects of leaving_ once it is long; empty while it is short.
  std::unordered_set<const h_object*> leaving_set_;
  std::string key_buffer_;                // find_object's key, kept for its capacity
  bool finding_ = false;                  // find_object is running and uses key_buffer_
  const std::unique_ptr<h_module_table> modules_;  // made with the manager, never null
  h_object* main_object_ = nullptr;       // receives msg_run
  bool reloading_ = false;                // a reload is under way
  uint32_t dispatch_depth_ = 0;           // messages to the manager under way on this thread
  bool shutting_down_ = false;            // every object goes, whatever its factory answers
  const uint8_t trace_ = trace::requested();  // what VEK1_TRACE asked for when the manager started
  t_unserved unserved_;                   // the last creation that was not served
  t_load_failure last_load_;              // why the last load failed
};
