// A fixture module that throws, where its interface says, what the name part says:
//   i_throw_run:<how>        its handlers of msg_run and of message 100 throw
//   i_throw_create:<how>     the factory's create throws
//   i_throw_destroy:<how>    its destructor throws
//   i_throw_removed_<how>:x  flags 1: the factory's object_removed throws
// <how>: "subclass" a class of the module's own derived from errors::h_except (code 11, text
// "module's own"), "std" std::runtime_error, "range" std::out_of_range (both with the text
// "module's <how>"), "int" the int 42. Destroy and unload lines go to the log.
#include <stdexcept>
#include <string>

#include "fixture_log.h"
#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

class module_error final : public errors::h_except {
public:
  module_error() : h_except("module's own", err_level_load) {}
};

[[noreturn]] void throw_as(const std::string& how) {
  if (how == "subclass") throw module_error();
  if (how == "std") throw std::runtime_error("module's std");
  if (how == "range") throw std::out_of_range("module's range");
  if (how == "int") throw 42;
  throw errors::h_except("unknown kind " + how, err_general);
}

std::string interface_of(const std::string& name) { return name.substr(0, name.find(':')); }
std::string argument_of(const std::string& name) { return name.substr(name.find(':') + 1); }

const std::string removed_prefix = "i_throw_removed_";

class thrower_object final : public h_object {
public:
  thrower_object(i_objman* owner_, const std::string& name_, uint32_t flags_) : h_object(owner_, name_, flags_) {}
  ~thrower_object() noexcept(false) override {
    fixture_log("destroy thrower " + name);
    if (interface_of(name) == "i_throw_destroy") throw_as(argument_of(name));
  }
};

core::t_result run(h_object* self, void*) {
  fixture_log("run thrower " + self->name);
  throw_as(argument_of(self->name));
}

const t_handler_row runner_table[] = {{msg_run, run, false}, {100, run, false}};

bool is_made(const std::string& kind) {
  return kind == "i_throw_run" || kind == "i_throw_create" || kind == "i_throw_destroy" ||
         kind.rfind(removed_prefix, 0) == 0;
}

class thrower_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (!is_made(interface_name)) return nullptr;
    if (interface_name == "i_throw_create") throw_as(request->name);
    const bool notify = interface_name.rfind(removed_prefix, 0) == 0;
    auto* made = new thrower_object(request->owner, interface_name + ":" + request->name,
                                    notify ? object_notify_removal : 0);
    if (interface_name == "i_throw_run") made->register_handlers(runner_table);
    return made;
  }
  int32_t has_interface(const std::string& interface_name) override { return is_made(interface_name); }
  void object_removed(const std::string& interface_name) override {
    if (interface_name.rfind(removed_prefix, 0) == 0) throw_as(interface_name.substr(removed_prefix.size()));
  }
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

struct unload_witness {
  ~unload_witness() { fixture_log("unload thrower"); }
} witness;

thrower_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
