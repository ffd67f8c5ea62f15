// i_probe:NAME objects: a run says so, a save keeps the runs counted, and a factory asked for
// i_probe:refused refuses it by throwing a t_result, which crosses into the engine.
#include <cstdio>
#include <string>

#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/saved_block.h"

namespace {

// Provides a module with one kind of object that counts its runs and a factory that makes it.
// GetFactory hands out the single static factory, whose create() builds a probe; the probe
// registers handlers for the run and save messages. The count travels through on_save and
// restore(), which must agree on what the block holds.
class h_probe final : public h_object {
public:
  uint32_t runs = 0;

  h_probe(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    // The table is static, so one copy serves every probe and outlives the constructor.
    static const t_handler_row table[] = {{msg_run, on_run, false}, {msg_save, on_save, false}};
    register_handlers(table);
  }

  void restore(t_block_reader& block) { runs = block.number(0, 1000000); }

private:
  static core::t_result on_run(h_object* self, void*) {
    auto& probe = *static_cast<h_probe*>(self);
    ++probe.runs;
    std::printf("%s: run %u\n", probe.name.c_str(), static_cast<unsigned>(probe.runs));
    // Flushing makes the line visible at once, even when the output is a pipe and the process ends
    // abruptly.
    std::fflush(stdout);
    return core::res_ok;
  }

  static core::t_result on_save(h_object* self, void* arg) {
    t_block_writer(*static_cast<h_msg_save*>(arg)->stream).number(static_cast<h_probe*>(self)->runs);
    return core::res_ok;
  }
};

class h_probe_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_probe") return nullptr;
    // An unknown interface gives null, but this name throws, so the caller meets both kinds of
    // refusal.
    if (request->name == "refused") throw core::res_failed;
    return create_restored<h_probe>(request, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_probe"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    // A null name returns 1 whatever the index; otherwise only index 0 fills in a name.
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_probe";
    return 1;
  }
};

h_probe_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
