// A fixture module that does what careless or hostile modules do. Its main objects act on msg_run
// by their interface, with the name part as the argument:
//   i_chain:<n>          makes a chain of n objects, each in the own group of the one before
//   i_groups:<n>         makes one object and puts it into n groups
//   i_manager_abuse:x    asks the manager to join groups and sends it msg_destroy, and logs the
//                        results ("manager add <r> <r> destroy <r>")
//   i_shutdown:<how>     makes objects in its own group that throw while they are removed:
//                        "removal", "destructor" or "both"; "both_code9" then throws code 9
//   i_overlap:x          marks the run in the folder VEK_OVERLAP_DIR names and logs "overlap"
//                        when another engine's run is marked there already
// and the objects they make:
//   i_link               plain
//   i_removal_throws     flags 1; the factory's object_removed throws errors::h_except code 5
//   i_removal_result     flags 1; the factory's object_removed throws core::res_stop
//   i_destructor_throws  its destructor throws errors::h_except code 6
// Destroy and unload lines end in " after report" when "last_bug.txt" is already there.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "fixture_log.h"
#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

std::string report_mark() {
  std::error_code unreadable;  // never throws: it runs in destructors
  return std::filesystem::exists("last_bug.txt", unreadable) ? " after report" : "";
}

std::string interface_of(const std::string& name) { return name.substr(0, name.find(':')); }
std::string argument_of(const std::string& name) { return name.substr(name.find(':') + 1); }

class hostile_object final : public h_object {
public:
  hostile_object(i_objman* owner_, const std::string& name_, uint32_t flags_) : h_object(owner_, name_, flags_) {}
  ~hostile_object() noexcept(false) override {
    fixture_log("destroy hostile " + name + report_mark());
    if (interface_of(name) == "i_destructor_throws") throw errors::h_except("destructor", 6);
  }
};

h_object* create(h_object* self, const std::string& descriptor, h_object* sender) {
  h_msg_create request(descriptor, sender, nullptr, true, 0);
  self->owner->dispatch(msg_create, &request);
  return request.object;
}

core::t_result run(h_object* self, void*) {
  const std::string kind = interface_of(self->name);
  const std::string argument = argument_of(self->name);
  i_objman& manager = *self->owner;
  fixture_log("run hostile " + self->name);
  if (kind == "i_chain") {
    h_object* holder = self;
    char name[32];
    for (long i = 0, n = std::stol(argument); i < n && holder != nullptr; ++i) {
      std::snprintf(name, sizeof name, "i_link:chain_%07ld", i);
      holder = create(self, name, holder);
    }
  } else if (kind == "i_groups") {
    h_object* member = create(self, "i_link:member", nullptr);
    for (long i = 0, n = std::stol(argument); i < n && member != nullptr; ++i) {
      const std::string group = "group_" + std::to_string(i);
      manager.add_to_group(member, &group);
    }
  } else if (kind == "i_manager_abuse") {
    const std::string group = "g";
    const int added = manager.add_to_group(&manager, &group);
    const int added_to_all = manager.add_to_group(&manager, nullptr);
    const int destroyed = manager.dispatch(msg_destroy, nullptr);
    fixture_log("manager add " + std::to_string(added) + " " + std::to_string(added_to_all) + " destroy " +
                std::to_string(destroyed));
  } else if (kind == "i_shutdown") {
    if (argument.rfind("both", 0) == 0 || argument == "removal") create(self, "i_removal_throws:x", self);
    if (argument.rfind("both", 0) == 0 || argument == "destructor") create(self, "i_destructor_throws:x", self);
    create(self, "i_link:plain", self);
    if (argument == "both_code9") throw errors::h_except("run", 9);
  } else if (kind == "i_overlap") {
    const char* folder = std::getenv("VEK_OVERLAP_DIR");
    const std::filesystem::path mark = std::filesystem::path(folder != nullptr ? folder : ".") / "running";
    std::error_code failed;
    // Creating a folder is atomic: of two runs at the same time, one finds the other's mark.
    if (!std::filesystem::create_directory(mark, failed)) {
      fixture_log("overlap");
      return core::res_ok;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::filesystem::remove(mark, failed);
  }
  return core::res_ok;
}

const t_handler_row runner_table[] = {{msg_run, run, false}};

bool is_runner(const std::string& kind) {
  return kind == "i_chain" || kind == "i_groups" || kind == "i_manager_abuse" || kind == "i_shutdown" ||
         kind == "i_overlap";
}

bool is_made(const std::string& kind) {
  return is_runner(kind) || kind == "i_link" || kind == "i_removal_throws" || kind == "i_removal_result" ||
         kind == "i_destructor_throws";
}

class hostile_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (!is_made(interface_name)) return nullptr;
    const bool notify = interface_name == "i_removal_throws" || interface_name == "i_removal_result";
    auto* made = new hostile_object(request->owner, interface_name + ":" + request->name,
                                    notify ? object_notify_removal : 0);
    if (is_runner(interface_name)) made->register_handlers(runner_table);
    return made;
  }
  int32_t has_interface(const std::string& interface_name) override { return is_made(interface_name); }
  void object_removed(const std::string& interface_name) override {
    fixture_log("object_removed hostile " + interface_name);
    if (interface_name == "i_removal_throws") throw errors::h_except("object_removed", 5);
    if (interface_name == "i_removal_result") throw core::res_stop;
  }
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

struct unload_witness {
  ~unload_witness() { fixture_log("unload hostile" + report_mark()); }
} witness;

hostile_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
