// Reloading a module while the engine runs, all or nothing: its file is loaded again (from a
// copy), every object its factory makes (with what their own groups hold) is saved into memory in
// the program cache's block framing, and each is made from its block by the new code while the
// old ones stand, filed nowhere. Only when every one has come over, its block read exactly, do the
// old ones go and the new ones take their names and groups; otherwise the new ones are destroyed
// and nothing has changed. The old library stays loaded until no step of the manager's that may
// run its code is on the stack.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <istream>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "object/except.h"
#include "object/flags.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/link.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/block_codec.h"
#include "objman/cache_format.h"
#include "objman/delivery_marks.h"
#include "objman/descriptor.h"
#include "objman/group_table.h"
#include "objman/h_module.h"
#include "objman/h_obj_man.h"
#include "objman/module_files.h"
#include "objman/module_table.h"
#include "objman/name_record.h"
#include "objman/remade_exceptions.h"
#include "objman/service_routes.h"
#include "objman/trace.h"
#include "platform/platform.h"

namespace {

// A reload under way, for everyone who asks for another meanwhile.
class t_reload_guard {
public:
  explicit t_reload_guard(bool& flag) noexcept : flag_(flag) { flag_ = true; }
  ~t_reload_guard() { flag_ = false; }
  t_reload_guard(const t_reload_guard&) = delete;
  t_reload_guard& operator=(const t_reload_guard&) = delete;

private:
  bool& flag_;
};

// Why an object's new code did not read exactly its block of size bytes; empty when it did.
std::string new_code_use_text(const block_codec::t_block_use& use, uint32_t size) {
  using t_kind = block_codec::t_block_use::t_kind;
  const std::string block = std::to_string(size);
  const std::string read = std::to_string(use.read);
  switch (use.kind) {
    case t_kind::exact:
    case t_kind::head_cut: break;  // every head of the image reads back whole
    case t_kind::no_position: return "its new code read past the end of its block";
    case t_kind::before_data: return "its new code moved back before its block, to offset " + std::to_string(use.at);
    case t_kind::short_read: return "its new code read " + read + " of its block's " + block + " bytes";
    case t_kind::long_read: return "its new code read " + read + " bytes, more than its block's " + block;
  }
  return {};
}

// An object of "all" as a reload finds the module's objects, and whether it is one of them.
struct t_member {
  h_object* object;
  const t_name_record* record;
  bool chosen;
};

// Chooses each object whose interface the module's factory is the first to answer for.
void choose_by_interface(std::vector<t_member>& everyone, const h_module_table& modules,
                         const std::string& module_name) {
  // Objects of one interface mostly come together: the last answer is kept beside the others.
  std::unordered_map<std::string, bool> decided;  // interface -> the module answers for it first
  std::string last_interface;
  bool last_ours = false;
  bool any_decided = false;
  for (t_member& member : everyone) {
    const std::string_view interface_name = descriptor::t_reader(member.object->name).interface_part();
    if (!any_decided || interface_name != last_interface) {
      last_interface.assign(interface_name);
      auto found = decided.find(last_interface);
      if (found == decided.end()) {
        const auto first = modules.first_answering(last_interface);
        found = decided.emplace(last_interface, first != modules.end() && first->first == module_name).first;
      }
      last_ours = found->second;
      any_decided = true;
    }
    member.chosen = last_ours;
  }
}

// Chooses the members of each chosen object's own group, and theirs in turn, found from the groups
// (far fewer than the objects as a rule): each group named like an object of "all" is that
// object's own group.
void choose_own_group_members(std::vector<t_member>& everyone, const h_group_table& table) {
  std::unordered_map<const h_object*, size_t> index;  // made only when an own group has members
  std::vector<std::pair<const t_group*, size_t>> own_groups;  // with the place of their holder
  for (const auto& [group_name, group] : table.groups()) {
    if (group.is_all || group.empty()) continue;
    const h_object* const holder = table.all_in(group_name);
    if (holder == nullptr) continue;
    if (index.empty())
      for (size_t i = 0; i < everyone.size(); ++i) index.emplace(everyone[i].object, i);
    own_groups.push_back({&group, index.at(holder)});
  }
  for (bool grew = !own_groups.empty(); grew;) {
    grew = false;
    for (auto& [group, holder] : own_groups) {
      if (group == nullptr || !everyone[holder].chosen) continue;
      table.read_members(*group, [&](h_object*, std::string_view, const t_name_record* member) {
        const auto found = index.find(member->in_all());
        if (found == index.end() || everyone[found->second].chosen) return;
        everyone[found->second].chosen = true;
        grew = true;
      });
      group = nullptr;  // taken
    }
  }
}

}  // namespace

core::t_result h_obj_man::on_reload_module(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  return static_cast<h_obj_man*>(self)->reload_module(*static_cast<h_msg_reload*>(arg));
}

// ---- one reload, step by step ------------------------------------------------------------------

// One reload under way: the module's objects, its new build and the objects the new code makes
// from their blocks, and the request that receives the answer. Until the new objects are filed,
// each step that gives up destroys them before their library goes.
class h_obj_man::h_reload {
public:
  h_reload(h_obj_man& manager, h_msg_reload& request);
  h_reload(const h_reload&) = delete;
  h_reload& operator=(const h_reload&) = delete;

  // Each step answers the reload's result when the reload ends there, nothing when it goes on.
  std::optional<core::t_result> check();
  std::optional<core::t_result> load_new_build();
  std::optional<core::t_result> save();
  std::optional<core::t_result> make_incoming();
  std::optional<core::t_result> refused_state();
  void make_room();
  std::optional<core::t_result> remove_old();
  void file_incoming();
  core::t_result finish();

private:
  // An object of the set as the new code made it from its block, held outside every group.
  struct t_incoming {
    h_object* object = nullptr;
    std::string descriptor;  // the block's: the object's name and its groups
    bool with_state = false;
  };

  core::t_result refuse(core::t_result result, std::string reason);
  void give_up_new() noexcept;
  void remove_made_meanwhile();
  void make_from_blocks();
  void make_refused_without_state();
  core::t_result make_old_again(std::exception_ptr error, const t_reloaded* kept);
  bool file_one(h_object* made, const std::string& descriptor, const h_routes& routes);
  // The main object is what "all" holds under its name once the set is made again, by either code.
  void point_main_again() noexcept {
    if (!main_name_.empty()) man_.main_object_ = man_.all_in(main_name_);
  }

  h_obj_man& man_;
  h_msg_reload& request_;
  const bool grown_;     // a record built against the earlier, shorter form has neither the flag nor the list
  const bool go_ahead_;  // objects refused are made again without state
  const h_module* module_ = nullptr;     // the module's entry
  const t_module_file* file_ = nullptr;  // its file
  std::vector<h_object*> everyone_;      // every object of "all" before the reload
  std::vector<t_reloaded> set_;          // the module's objects
  h_module loaded_;                      // the new build
  std::string image_;                    // the set's blocks
  std::vector<uint64_t> offsets_;        // where each begins in them
  std::optional<std::istringstream> in_;  // the image while the new objects are made from it
  bool unreadable_ = false;               // a block's head did not read back
  std::vector<t_incoming> incoming_;
  std::vector<t_reload_refusal> refusals_;
  std::string main_name_;        // the main object's, when it is one of the set: made again under its name
  std::vector<h_object*> gone_;  // the set's objects, sorted
};

core::t_result h_obj_man::reload_module(h_msg_reload& request) {
  h_reload reload(*this, request);
  if (const auto refused = reload.check()) return *refused;
  if (const auto refused = reload.load_new_build()) return *refused;
  const t_reload_guard under_way(reloading_);
  if (const auto refused = reload.save()) return *refused;
  if (const auto refused = reload.make_incoming()) return *refused;
  if (const auto refused = reload.refused_state()) return *refused;
  reload.make_room();
  if (const auto kept = reload.remove_old()) return *kept;
  reload.file_incoming();
  return reload.finish();
}

h_obj_man::h_reload::h_reload(h_obj_man& manager, h_msg_reload& request)
    : man_(manager),
      request_(request),
      grown_(request.size >= sizeof(h_msg_reload)),
      go_ahead_(grown_ && request.go_ahead_without_state) {
  request.with_state = 0;
  request.without_state = 0;
  request.made_without_state.clear();
  request.failed.clear();
  request.reason.clear();
  if (grown_) request.refused.clear();
}

core::t_result h_obj_man::h_reload::refuse(core::t_result result, std::string reason) {
  trace_module(request_.module, "not reloaded: " + reason);
  request_.reason = std::move(reason);
  return result;
}

// What refuses the reload before anything has changed.
std::optional<core::t_result> h_obj_man::h_reload::check() {
  if (man_.modules_->stage() != h_module_table::t_stage::running || man_.shutting_down_)
    return refuse(core::res_failed, "the engine is not running");
  if (man_.reloading_) return refuse(core::res_failed, "a reload is under way");
  if (!man_.leaving_.empty()) return refuse(core::res_failed, "a removal is under way");
  if (man_.modules_->count(request_.module) == 0)
    return refuse(core::res_not_found, "no module of that name is loaded");
  module_ = &man_.modules_->at(request_.module);
  if (!module_->from_file()) return refuse(core::res_failed, "the module was not loaded from a file");
  file_ = &module_->file;
  // Loaded in place and written over there: the old module's code may be gone, so nothing of it is
  // called, not even to find its objects.
  if (file_->copy.empty() && rewritten_in_place(file_->stamp, stamp_of(file_->path)))
    return refuse(core::res_failed, platform::file_system_path(file_->path) +
                                        ": written over where the module was loaded from in place; only a new "
                                        "start loads it");

  set_ = man_.objects_of_module(request_.module, everyone_);
  if (man_.dispatching(set_, request_.sender))
    return refuse(core::res_failed, "an object of the module is handling a message");
  return std::nullopt;
}

// The new library first: a file that does not load, or loads as another SDK's or without
// GetFactory, leaves everything as it is.
std::optional<core::t_result> h_obj_man::h_reload::load_new_build() {
  std::string reason;
  try {
    loaded_ = man_.modules_->load_new_build(*module_, reason);
  } catch (core::t_result result) {
    return refuse(result, platform::file_system_path(file_->path) + ": " + reason);
  }
  return std::nullopt;
}

void h_obj_man::h_reload::give_up_new() noexcept {
  for (const t_incoming& one : incoming_)
    if (one.object != nullptr) man_.table_.withdraw(one.object);
  for (t_incoming& one : incoming_) destroy_unfiled(std::exchange(one.object, nullptr));
  man_.modules_->discard(loaded_);
}

std::optional<core::t_result> h_obj_man::h_reload::save() {
  try {
    image_ = man_.save_to_memory(set_, offsets_);
  } catch (core::t_result) {
    give_up_new();
    return refuse(core::res_failed, "an object of the module could not save its state");
  } catch (...) {
    give_up_new();
    throw;
  }
  return std::nullopt;
}

// Every new object is made from its block while the old ones stay where they are; the new code
// may not change the groups meanwhile.
std::optional<core::t_result> h_obj_man::h_reload::make_incoming() {
  const uint64_t changes_before = man_.table_.changes();
  in_.emplace(std::move(image_));
  try {
    make_from_blocks();
    if (go_ahead_ && !refusals_.empty() && !unreadable_) make_refused_without_state();
    if (man_.table_.changes() != changes_before) {
      // The new code filed or unfiled objects while its objects were made: what it made meanwhile
      // goes with it, and what it may rely on being filed is not there.
      remove_made_meanwhile();
      give_up_new();
      return refuse(core::res_failed, "the new code changed the groups while its objects were made");
    }
  } catch (...) {
    try {
      if (man_.table_.changes() != changes_before) remove_made_meanwhile();
    } catch (...) {
      // Memory ran out again: the failure that ended the reload passes on.
    }
    give_up_new();
    throw;
  }
  return std::nullopt;
}

// What the new code filed while its objects were made, by name: one may take another along
// through its own group.
void h_obj_man::h_reload::remove_made_meanwhile() {
  for (const std::string& stray : man_.made_meanwhile(everyone_))
    if (h_object* const object = man_.all_in(stray); object != nullptr) man_.remove_from_group(object, nullptr);
}

void h_obj_man::h_reload::make_from_blocks() {
  std::istringstream& in = *in_;
  incoming_.resize(set_.size());
  refusals_.reserve(set_.size());
  block_codec::h_block_source blocks(in);
  for (size_t i = 0; i < set_.size(); ++i) {
    cache_format::t_block_head block;
    if (blocks.head_at(offsets_[i], block) != cache_format::t_fault::none) {
      // Not the new code's doing, and without its head the object's groups are unknown: no
      // object is made without state for it.
      unreadable_ = true;
      refusals_.push_back({set_[i].name, "its saved block could not be read back"});
      continue;
    }
    t_incoming& one = incoming_[i];
    one.with_state = (block.flags & object_saved) != 0;
    one.descriptor = std::move(block.descriptor);
    std::string why;
    one.object = man_.make_unfiled(request_.module, *loaded_.factory, one.descriptor, one.with_state ? &in : nullptr,
                                   one.with_state ? block.size : 0, why);
    if (one.object == nullptr) refusals_.push_back({set_[i].name, std::move(why)});
  }
}

// Asked to go ahead: each object refused is made again without state where the new code makes it.
void h_obj_man::h_reload::make_refused_without_state() {
  for (t_incoming& one : incoming_) {
    if (one.object != nullptr) continue;
    std::string why;
    one.with_state = false;
    one.object = man_.make_unfiled(request_.module, *loaded_.factory, one.descriptor, nullptr, 0, why);
  }
}

// Objects that could not come over with their state refuse the reload, unless it was asked to go
// ahead without it and each block read back.
std::optional<core::t_result> h_obj_man::h_reload::refused_state() {
  if (refusals_.empty() || (go_ahead_ && !unreadable_)) return std::nullopt;
  give_up_new();
  std::string names;
  for (const t_reload_refusal& refusal : refusals_)
    names += (names.empty() ? "" : "; ") + refusal.name + ": " + refusal.why;
  const std::string count = std::to_string(refusals_.size()) + " of " + std::to_string(set_.size());
  if (grown_) request_.refused = std::move(refusals_);
  return refuse(core::res_failed, count + " objects could not come over with their state (" + names + ")");
}

// Nothing from here on may fail for want of memory before each object is accounted for: every
// list the answer and the swap need has its room now.
void h_obj_man::h_reload::make_room() {
  try {
    image_ = std::move(*in_).str();
    request_.failed.reserve(set_.size());
    request_.made_without_state.reserve(set_.size());
    man_.modules_->make_room_to_swap();
    if (grown_) request_.refused.reserve(refusals_.size());
    for (const t_reloaded& reloaded : set_)
      if (reloaded.object == man_.main_object_) main_name_ = reloaded.name;
    gone_.reserve(set_.size());
    for (const t_reloaded& reloaded : set_) gone_.push_back(reloaded.object);
    std::sort(gone_.begin(), gone_.end());
  } catch (...) {
    give_up_new();
    throw;
  }
}

// The old set goes; when one of it stays or module code throws, the old set comes back instead.
std::optional<core::t_result> h_obj_man::h_reload::remove_old() {
  std::exception_ptr error;
  const t_reloaded* kept = nullptr;
  try {
    man_.remove_set(set_, kept);
  } catch (...) {
    error = std::current_exception();
  }
  // No link points at an object that went, whatever fails from here on: each is resolved again
  // below, or stays unresolved.
  man_.unlink_from(gone_);
  if (!error && kept == nullptr) return std::nullopt;
  return make_old_again(error, kept);
}

// A factory kept an object, or module code threw: the new objects go, the old module makes again
// what went, from its state, and stays.
core::t_result h_obj_man::h_reload::make_old_again(std::exception_ptr error, const t_reloaded* kept) {
  for (t_incoming& one : incoming_) destroy_unfiled(std::exchange(one.object, nullptr));
  std::exception_ptr making = man_.make_again(std::move(image_), offsets_, set_, &request_);
  try {
    man_.broadcast(msg_link, nullptr, nullptr);
  } catch (...) {
    if (!making) making = std::current_exception();
  }
  if (!error) error = making;
  point_main_again();
  give_up_new();
  if (error) std::rethrow_exception(error);
  // The kept object never went, so its name is still the set's.
  return refuse(core::res_failed, "the factory kept " + kept->name);
}

// The old objects are gone: the new ones take their names and groups. One that cannot be filed
// is named as failed.
void h_obj_man::h_reload::file_incoming() {
  const h_routes routes(man_);
  for (size_t i = 0; i < set_.size(); ++i) {
    h_object* const made = std::exchange(incoming_[i].object, nullptr);
    if (made == nullptr || !file_one(made, incoming_[i].descriptor, routes)) {
      request_.failed.push_back(std::move(set_[i].name));
      continue;
    }
    if (incoming_[i].with_state) {
      ++request_.with_state;
    } else {
      ++request_.without_state;
      request_.made_without_state.push_back(std::move(set_[i].name));
    }
  }
  if (grown_) request_.refused = std::move(refusals_);
}

// Files one new object under its name and in its groups; false when it cannot be, and then it is
// destroyed.
bool h_obj_man::h_reload::file_one(h_object* made, const std::string& descriptor, const h_routes& routes) {
  const uint64_t filing_from = man_.table_.changes();
  try {
    // A namesake that module code made meanwhile keeps its name.
    if (man_.table_.all_in(made->name) != nullptr) throw core::res_failed;
    man_.file_created(made, descriptor, routes);
  } catch (...) {
    if (man_.all_in(made->name) != made) {
      man_.table_.withdraw(made);
      try {
        man_.table_.drop_empty_made_since(filing_from);
      } catch (...) {
        // An empty group left behind holds nothing.
      }
      destroy_unfiled(made);
      return false;
    }
    // Filed in "all" all the same: it is there, as any object there.
  }
  return true;
}

// The new library takes the module's entry; the old one is kept until no step of the manager's
// that may run its code is on the stack. Then every link is resolved again, in the new objects and
// in everyone else's.
core::t_result h_obj_man::h_reload::finish() {
  man_.modules_->swap_in(request_.module, std::move(loaded_));
  point_main_again();
  try {
    trace_module(file_->path, "reloaded: " + std::to_string(request_.with_state) + " with state, " +
                                  std::to_string(request_.without_state) + " without, " +
                                  std::to_string(request_.failed.size()) + " failed");
  } catch (...) {
    // The trace line is not worth a failure.
  }
  man_.broadcast(msg_link, nullptr, nullptr);
  return core::res_ok;
}

void h_obj_man::unlink_from(const std::vector<h_object*>& gone) noexcept {
  if (table_.all() == nullptr || gone.empty()) return;
  table_.read_members(*table_.all(), [&gone](h_object* member, std::string_view, const t_name_record*) {
    for (t_link& link : member->links)
      if (link.target != nullptr && std::binary_search(gone.begin(), gone.end(), *link.target)) *link.target = nullptr;
  });
}

h_object* h_obj_man::make_unfiled(const std::string& module_name, i_factory& factory, const std::string& descriptor,
                                  std::istream* in, uint32_t size, std::string& why) {
  std::string interface_name;
  std::string name;
  interface_part(interface_name, descriptor);
  name_part(name, descriptor);
  h_msg_construct construct(name, this, nullptr, in, size);
  uint64_t from = 0;
  if (in != nullptr) {
    const std::istream::pos_type at = in->tellg();
    from = at == std::istream::pos_type(-1) ? 0 : static_cast<uint64_t>(at);
  }
  h_object* made = nullptr;
  {
    const t_delivery_mark mark(t_delivery_kind::creation, nullptr, msg_create, &descriptor);
    // The text of what was thrown is taken while the code that threw it is loaded.
    try {
      // The factories in their order, the module's new one in its old one's place.
      for (const auto& [name, module] : *modules_) {
        made = (name == module_name ? &factory : module.factory)->create(interface_name, &construct);
        if (made != nullptr) break;
      }
    } catch (core::t_result thrown) {
      why = "its new code threw " + core::result_name(thrown);
    } catch (const std::bad_alloc&) {
      why = "an allocation failed while its new code made it";
    } catch (const errors::h_except& error) {
      why = "its new code threw engine error " + std::to_string(error.code) + " (" + error.text + ")";
    } catch (const std::exception& error) {
      why = std::string("its new code threw: ") + error.what();
    } catch (...) {
      why = "its new code threw";
    }
  }
  if (!why.empty()) return nullptr;
  if (made == nullptr) {
    why = "no factory makes " + interface_name + " now";
    return nullptr;
  }
  // The object goes when it does not come over, also when saying why fails.
  struct t_held {
    h_object* object;
    ~t_held() { destroy_unfiled(object); }
  } held{made};
  if ((made->flags & object_refused) != 0) {
    why = in != nullptr ? "its new code refused its saved block" : "its new code refused it";
    return nullptr;
  }
  if (in != nullptr) {
    why = new_code_use_text(block_codec::use_of(in->tellg(), from, size), size);
    if (!why.empty()) return nullptr;
  }
  held.object = nullptr;
  return made;
}

void h_obj_man::destroy_unfiled(h_object* object) noexcept {
  if (object == nullptr) return;
  try {
    object->dispatch(msg_destroy, nullptr);
  } catch (...) {
    // It is gone all the same, and the reload's answer names it.
  }
}

std::vector<std::string> h_obj_man::made_meanwhile(std::vector<h_object*>& everyone) const {
  std::sort(everyone.begin(), everyone.end());
  std::vector<std::string> made;
  if (table_.all() == nullptr) return made;
  table_.read_members(*table_.all(), [&everyone, &made](h_object* member, std::string_view key, const t_name_record*) {
    if (!std::binary_search(everyone.begin(), everyone.end(), member)) made.emplace_back(key);
  });
  return made;
}

// Every object whose interface the module's factory is the first to answer for, and every object
// that their removal would take along through an own group, in name order.
std::vector<h_obj_man::t_reloaded> h_obj_man::objects_of_module(const std::string& module_name,
                                                                 std::vector<h_object*>& all_objects) {
  std::vector<t_member> everyone;
  if (table_.all() != nullptr) {
    everyone.reserve(table_.all()->size());
    table_.read_members(*table_.all(), [&everyone](h_object* member, std::string_view, const t_name_record* record) {
      everyone.push_back({member, record, false});
    });
  }
  choose_by_interface(everyone, *modules_, module_name);
  choose_own_group_members(everyone, table_);

  all_objects.reserve(everyone.size());
  for (const t_member& member : everyone) all_objects.push_back(member.object);
  std::vector<t_reloaded> set;
  for (const t_member& member : everyone)
    if (member.chosen) set.push_back({member.object, member.object->name, member.record});
  return set;
}

// The objects of the set that the manager can see handling a message: those its own steps are
// handing something to (the marks the crash report reads), the request's sender, and those whose
// chain of more than one handler runs.
bool h_obj_man::dispatching(const std::vector<t_reloaded>& set, const h_object* sender) const {
  for (const t_reloaded& reloaded : set) {
    if (reloaded.object->handlers.running() || reloaded.object == sender) return true;
    for (const t_delivery* step = innermost_delivery(); step != nullptr; step = step->outer)
      if (step->object == reloaded.object) return true;
  }
  return false;
}

// Each object's block as a save writes it (descriptor with its groups, flags, and with
// object_saved what its handlers for msg_save write), in the set's order; without object_saved
// the block has no data.
std::string h_obj_man::save_to_memory(const std::vector<t_reloaded>& set, std::vector<uint64_t>& offsets) {
  offsets.reserve(set.size());
  std::ostringstream out;
  h_msg_save record(&out, nullptr);
  block_codec::h_block_saver blocks(table_, record);
  // The records stand while only the objects' own handlers run; after a change they are looked up.
  const uint64_t changes = table_.changes();
  t_delivery_mark mark(t_delivery_kind::message, nullptr, msg_save);
  for (const t_reloaded& reloaded : set) {
    mark.to(reloaded.object);
    const std::ostream::pos_type at = out.tellp();
    if (at == std::ostream::pos_type(-1)) throw std::bad_alloc();
    offsets.push_back(static_cast<uint64_t>(at));
    blocks.save(*reloaded.object, table_.changes() == changes ? reloaded.record : nullptr,
                (reloaded.object->flags & object_saved) != 0);
  }
  if (!out) throw std::bad_alloc();
  return std::move(out).str();
}

// Takes each object of the set that "all" still holds out of it, as a removal does: its own
// group's members go with it, and one already taken along that way is passed over. kept receives
// the first object of the set that is still there afterwards, one whose factory refused to let it go.
void h_obj_man::remove_set(const std::vector<t_reloaded>& set, const t_reloaded*& kept) {
  const h_routes routes(*this);
  for (const t_reloaded& reloaded : set) {
    if (table_.all_in(reloaded.name) != reloaded.object) continue;
    const core::t_result result = routes.remove(reloaded.object);
    if (result != core::res_ok && kept == nullptr && all_in(reloaded.name) == reloaded.object) kept = &reloaded;
  }
}

// Makes each object of the image that "all" does not hold again through message 1, from its block
// when it has one; an object that does not read its block exactly is made again without it. With
// an answer, what came back and what did not is counted there.
std::exception_ptr h_obj_man::make_again(std::string image, const std::vector<uint64_t>& offsets,
                                         std::vector<t_reloaded>& set, h_msg_reload* answer) {
  std::istringstream in(std::move(image));
  block_codec::h_block_source blocks(in);
  std::exception_ptr first_error;
  for (size_t i = 0; i < set.size(); ++i) {
    t_reloaded& reloaded = set[i];
    if (all_in(reloaded.name) != nullptr) continue;  // never went, or made meanwhile
    core::t_result result = core::res_failed;
    bool with_state = false;
    try {
      cache_format::t_block_head block;
      // A head that does not read back leaves the object to be made without its state.
      if (blocks.head_at(offsets[i], block) != cache_format::t_fault::none) block = {reloaded.name, 0, 0, 0, 0};
      with_state = (block.flags & object_saved) != 0;
      h_msg_create request(block.descriptor, nullptr, with_state ? &in : nullptr, true, with_state ? block.size : 0);
      result = dispatch(msg_create, &request);
      if (result == core::res_ok && with_state) {
        if (!blocks.use(block).exact()) {
          // Made, but not from its state as saved: made again without it.
          remove_from_group(request.object, nullptr);
          with_state = false;
          h_msg_create bare(block.descriptor, nullptr, nullptr, true, 0);
          result = all_in(reloaded.name) == nullptr ? dispatch(msg_create, &bare) : core::res_failed;
        }
      }
      if (result == core::res_ok && all_in(reloaded.name) == nullptr) result = core::res_failed;
    } catch (core::t_result) {
      result = core::res_failed;
    } catch (...) {
      result = core::res_failed;
      if (!first_error) first_error = std::current_exception();
    }
    if (answer == nullptr) continue;
    // The answer's lists have their room, and the names move: naming never fails.
    if (result != core::res_ok) {
      answer->failed.push_back(std::move(reloaded.name));
    } else if (with_state) {
      ++answer->with_state;
    } else {
      ++answer->without_state;
      answer->made_without_state.push_back(std::move(reloaded.name));
    }
  }
  return first_error;
}
