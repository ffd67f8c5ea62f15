// Reloading a module while the engine runs: its file is loaded again (from a copy), and every
// object its factory makes is saved into memory in the program cache's block framing, removed,
// made again by the new factory from its block and relinked. Until the old library is unloaded,
// a failure changes nothing: the old module and its objects stay.
#include <exception>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "object/h_msg.h"
#include "objman/cache_format.h"
#include "objman/delivery.h"
#include "objman/descriptor.h"
#include "objman/h_obj_man.h"
#include "objman/made_here.h"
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

}  // namespace

core::t_result h_obj_man::on_reload_module(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  return static_cast<h_obj_man*>(self)->reload_module(*static_cast<h_msg_reload*>(arg));
}

core::t_result h_obj_man::on_list_modules(h_object* self, void* arg) {
  if (arg == nullptr) return core::res_failed;
  static_cast<const h_obj_man*>(self)->list_modules(*static_cast<h_msg_modules*>(arg));
  return core::res_ok;
}

void h_obj_man::list_modules(h_msg_modules& answer) const {
  for (const auto& [name, module] : modules) {
    const auto file = module_files_.find(name);
    if (file == module_files_.end()) {
      answer.modules.push_back({name, {}, false});
    } else {
      answer.modules.push_back({name, platform::file_system_path(file->second.path),
                                stamp_of(file->second.path) != file->second.stamp});
    }
  }
}

core::t_result h_obj_man::reload_module(h_msg_reload& request) {
  request.with_state = 0;
  request.without_state = 0;
  request.made_without_state.clear();
  request.failed.clear();
  request.reason.clear();
  const auto refuse = [&request](core::t_result result, std::string reason) {
    trace_module(request.module, "not reloaded: " + reason);
    request.reason = std::move(reason);
    return result;
  };
  if (stage_ != t_stage::running || shutting_down_) return refuse(core::res_failed, "the engine is not running");
  if (reloading_) return refuse(core::res_failed, "a reload is under way");
  if (!leaving_.empty()) return refuse(core::res_failed, "a removal is under way");
  if (modules.count(request.module) == 0) return refuse(core::res_not_found, "no module of that name is loaded");
  const auto file = module_files_.find(request.module);
  if (file == module_files_.end()) return refuse(core::res_failed, "the module was not loaded from a file");

  const std::vector<t_reloaded> set = objects_of_module(request.module);
  if (dispatching(set, request.sender))
    return refuse(core::res_failed, "an object of the module is handling a message");

  // The new library first: a file that does not load, or loads as another SDK's or without
  // GetFactory, leaves everything as it is.
  std::string reason;
  t_file_stamp stamp;
  std::string copy = copies_.copy(file->second.path, stamp, reason);
  if (copy.empty())
    return refuse(stamp.exists ? core::res_failed : core::res_not_found,
                  platform::file_system_path(file->second.path) + ": " + reason);
  h_module loaded;
  try {
    loaded = load_module(copy, &reason, &file->second.path);
  } catch (core::t_result result) {
    copies_.remove(copy);
    return refuse(result, platform::file_system_path(file->second.path) + ": " + reason);
  } catch (...) {
    copies_.remove(copy);
    throw;
  }
  const t_reload_guard under_way(reloading_);
  const auto give_up_new = [&] {
    loaded.unload();
    copies_.remove(copy);
  };

  std::string image;
  try {
    image = save_to_memory(set);
  } catch (core::t_result) {
    give_up_new();
    return refuse(core::res_failed, "an object of the module could not save its state");
  } catch (...) {
    give_up_new();
    throw;
  }

  // The main object, when it is one of them, is the object made again under its name.
  std::string main_name;
  for (const t_reloaded& reloaded : set)
    if (reloaded.object == main_object) main_name = reloaded.name;

  std::exception_ptr error;
  const t_reloaded* kept = nullptr;
  try {
    remove_set(set, kept);
  } catch (...) {
    error = std::current_exception();
  }
  if (error || kept != nullptr) {
    // A factory kept an object, or module code threw: the old module makes again what went, from
    // its state, and stays.
    const std::string kept_name = kept != nullptr ? kept->name : std::string();
    std::exception_ptr making = make_again(std::move(image), set, nullptr);
    try {
      broadcast(msg_link, nullptr, nullptr);
    } catch (...) {
      if (!making) making = std::current_exception();
    }
    if (!error) error = making;
    if (!main_name.empty() && main_object == nullptr) main_object = all_in(main_name);
    give_up_new();
    if (error) std::rethrow_exception(error);
    return refuse(core::res_failed, "the factory kept " + kept_name);
  }

  // The old library goes only now, with the new one in its entry: module code that its unloading
  // runs (a static destructor) makes nothing, as at shutdown.
  h_module old(std::move(modules[request.module]));
  modules[request.module] = std::move(loaded);
  stage_ = t_stage::unloading;
  old.unload();
  stage_ = t_stage::running;
  // Nothing from here to the objects' return may fail for want of memory: moves, not copies.
  const std::string old_copy = std::move(file->second.copy);
  file->second.copy = std::move(copy);
  file->second.stamp = stamp;
  copies_.remove(old_copy);

  // Every link is resolved again even when an object's new code threw: the links of everyone
  // else still point at the objects that went.
  const std::exception_ptr making = make_again(std::move(image), set, &request);
  if (!main_name.empty()) main_object = all_in(main_name);
  broadcast(msg_link, nullptr, nullptr);
  trace_module(file->second.path, "reloaded: " + std::to_string(request.with_state) + " with state, " +
                                      std::to_string(request.without_state) + " without, " +
                                      std::to_string(request.failed.size()) + " failed");
  if (making) std::rethrow_exception(making);
  return core::res_ok;
}

// Every object whose interface the module's factory is the first to answer for, and every object
// that their removal would take along through an own group, in name order.
std::vector<h_obj_man::t_reloaded> h_obj_man::objects_of_module(const std::string& module_name) {
  struct t_member {
    h_object* object;
    const t_name_record* record;
    bool chosen;
  };
  std::vector<t_member> everyone;
  if (table_.all() != nullptr) everyone.reserve(table_.all()->members.size());
  table_.each_member(
      t_group_table::all_name,
      [&everyone](h_object* member, std::string_view, const t_name_record* record) {
        everyone.push_back({member, record, false});
      },
      true);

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
        bool ours = false;
        for (auto& [name, module] : modules) {
          if (module.factory->has_interface(last_interface) == 0) continue;
          ours = name == module_name;
          break;
        }
        found = decided.emplace(last_interface, ours).first;
      }
      last_ours = found->second;
      any_decided = true;
    }
    member.chosen = last_ours;
  }

  // The own groups' members, and theirs in turn, found from the groups (far fewer than the objects
  // as a rule): each group named like an object of "all" is that object's own group.
  std::unordered_map<const h_object*, size_t> index;  // made only when an own group has members
  std::vector<std::pair<const t_group*, size_t>> own_groups;  // with the place of their holder
  for (const auto& [group_name, group] : table_.groups()) {
    if (group.is_all || group.members.empty()) continue;
    const h_object* const holder = all_in(group_name);
    if (holder == nullptr) continue;
    if (index.empty())
      for (size_t i = 0; i < everyone.size(); ++i) index.emplace(everyone[i].object, i);
    own_groups.push_back({&group, index.at(holder)});
  }
  for (bool grew = !own_groups.empty(); grew;) {
    grew = false;
    for (auto& [group, holder] : own_groups) {
      if (group == nullptr || !everyone[holder].chosen) continue;
      for (const t_name_record* const member : group->members) {
        const auto found = index.find(member->in_all());
        if (found == index.end() || everyone[found->second].chosen) continue;
        everyone[found->second].chosen = true;
        grew = true;
      }
      group = nullptr;  // taken
    }
  }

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
std::string h_obj_man::save_to_memory(const std::vector<t_reloaded>& set) {
  std::ostringstream out;
  cache_format::h_block_writer blocks(out);
  h_msg_save record(&out, nullptr);
  // The records stand while only the objects' own handlers run; after a change they are looked up.
  const uint64_t changes = table_.changes();
  t_delivery_mark mark(t_delivery_kind::message, nullptr, msg_save);
  for (const t_reloaded& reloaded : set) {
    mark.to(reloaded.object);
    write_block_head(reloaded.object, table_.changes() == changes ? reloaded.record : nullptr, blocks);
    blocks.size_place();
    if ((reloaded.object->flags & object_saved) != 0) reloaded.object->dispatch(msg_save, &record);
    blocks.size();
  }
  if (!out) throw std::bad_alloc();
  return std::move(out).str();
}

// Makes each object of the image that "all" does not hold again through message 1, from its block
// when it has one; an object that does not read its block exactly is made again without it. With
// an answer, what came back and what did not is counted there.
void h_obj_man::remove_set(const std::vector<t_reloaded>& set, const t_reloaded*& kept) {
  for (const t_reloaded& reloaded : set) {
    // One gone with its holder's own group is not looked at again.
    t_group_table::t_hint hint;
    if (table_.all_in(reloaded.name, hint) != reloaded.object) continue;
    const core::t_result result =
        own_services() ? unfile_checked(reloaded.object, nullptr, hint) : remove_from_group(reloaded.object, nullptr);
    if (result != core::res_ok && kept == nullptr && all_in(reloaded.name) == reloaded.object) kept = &reloaded;
  }
}

std::exception_ptr h_obj_man::make_again(std::string image, const std::vector<t_reloaded>& set,
                                         h_msg_reload* answer) {
  std::istringstream in(std::move(image));
  cache_format::h_reader reader(in);
  cache_format::t_block_head block;
  std::exception_ptr first_error;
  for (const t_reloaded& reloaded : set) {
    reader.read_block_head(block);
    const uint64_t end = block.data_at + block.size;
    bool with_state = (block.flags & object_saved) != 0;
    core::t_result result = core::res_failed;
    try {
      // An object of that name that module code made meanwhile is found, not made: "all" does not
      // grow, and that object is nobody's to replace.
      const size_t before = table_.all() != nullptr ? table_.all()->members.size() : 0;
      h_msg_create request(block.descriptor, nullptr, with_state ? &in : nullptr, true, with_state ? block.size : 0);
      result = dispatch(msg_create, &request);
      const bool made = result == core::res_ok && table_.all() != nullptr && table_.all()->members.size() > before;
      if (result == core::res_ok && !made) {
        result = core::res_failed;
      } else if (made) {
        const std::istream::pos_type at = reader.tell();
        if (with_state && (at == std::istream::pos_type(-1) || static_cast<uint64_t>(at) != end)) {
          // Made, but not from its state as saved: made again without it.
          remove_from_group(request.object, nullptr);
          with_state = false;
          h_msg_create bare(block.descriptor, nullptr, nullptr, true, 0);
          result = all_in(reloaded.name) == nullptr ? dispatch(msg_create, &bare) : core::res_failed;
        }
      }
    } catch (core::t_result) {
      result = core::res_failed;
    } catch (...) {
      result = core::res_failed;
      if (!first_error) first_error = std::current_exception();
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(end));
    if (answer == nullptr) continue;
    if (result != core::res_ok) {
      answer->failed.push_back(reloaded.name);
    } else if (with_state) {
      ++answer->with_state;
    } else {
      ++answer->without_state;
      answer->made_without_state.push_back(reloaded.name);
    }
  }
  return first_error;
}
