// The demo power module: reactors. A reactor has no links; its output rises each time it runs,
// answers msg_demo_reading, and is saved and restored with the program.
// Built twice from this source: mark 1 (the default), whose reactors gain one a run, and with
// DEMO_POWER_MARK=2 mark 2, which reads what mark 1 saved and gains ten a run. Rebuilt as mark 2
// while the engine runs, "reload demo_power" brings the reactors back where they were.
#include <cstdio>
#include <string>

#include "demo.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/saved_block.h"

namespace {

#ifndef DEMO_POWER_MARK
#define DEMO_POWER_MARK 1
#endif
constexpr uint32_t mark = DEMO_POWER_MARK;
constexpr uint32_t gain = mark >= 2 ? 10 : 1;  // each mark saves the same block, state_version 1
// Leads the saved state: on_save writes it first and restore reads it with both bounds equal to
// it, so 1 is the one value in range.
constexpr uint32_t state_version = 1;
// The cap in on_run and the upper bound in restore; lowering it would put outputs already saved
// above the new value out of range.
constexpr uint32_t highest_output = 1000;

class h_reactor final : public h_object {
public:
  uint32_t output = 1;

  h_reactor(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    // at_front false: the state follows the link block that the base handler writes.
    static const t_handler_row table[] = {
        {msg_run, on_run, false},
        {msg_save, on_save, false},
        {msg_demo_reading, on_reading, false},
    };
    register_handlers(table);
  }

  // Must read the items in the order in which on_save writes them, the version and then the
  // output.
  void restore(t_block_reader& block) {
    block.number(state_version, state_version);
    output = block.number(1, highest_output);
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    auto& reactor = *static_cast<h_reactor*>(self);
    reactor.output = highest_output - reactor.output < gain ? highest_output : reactor.output + gain;
    if (mark >= 2) {
      std::printf("%s: output %u (mark %u)\n", reactor.name.c_str(), static_cast<unsigned>(reactor.output),
                  static_cast<unsigned>(mark));
    } else {
      std::printf("%s: output %u\n", reactor.name.c_str(), static_cast<unsigned>(reactor.output));
    }
    return core::res_ok;
  }

  static core::t_result on_save(h_object* self, void* arg) {
    t_block_writer block(*static_cast<h_msg_save*>(arg)->stream);
    block.number(state_version);
    block.number(static_cast<h_reactor*>(self)->output);
    return core::res_ok;
  }

  static core::t_result on_reading(h_object* self, void* arg) {
    if (arg == nullptr) return core::res_failed;
    *static_cast<uint32_t*>(arg) = static_cast<h_reactor*>(self)->output;
    return core::res_ok;
  }
};

class h_power_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_reactor") return nullptr;
    // The name part "north" gives the full name "i_reactor:north".
    return create_restored<h_reactor>(request, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_reactor"; }
  void object_removed(const std::string&) override {}
  // A null name asks for the number of offered names, 1; otherwise the result tells whether index
  // had a name, and from index 1 on the string is left untouched.
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_reactor";
    return 1;
  }
};

h_power_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
