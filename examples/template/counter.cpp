// The counter module: counters. A counter counts the times it runs, answers msg_counter_read with
// the count, and is saved and restored with the program.
#include <cstdint>
#include <string>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/saved_block.h"

#ifndef COUNTER_STEP
#define COUNTER_STEP 1  // what a run adds; the template's second build adds 2
#endif

namespace {

constexpr int32_t msg_counter_read = 100;  // uint32_t*: receives the count

class h_counter final : public h_object {
public:
  uint32_t count = 0;

  h_counter(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    // at_front false: the count follows the link block that the base handler writes.
    static const t_handler_row table[] = {
        {msg_run, on_run, false},
        {msg_save, on_save, false},
        {msg_counter_read, on_read, false},
    };
    register_handlers(table);
  }

  // The counter's own items, after the link block that create_restored has read back.
  void restore(t_block_reader& block) { count = block.number(0, UINT32_MAX); }

private:
  static core::t_result on_run(h_object* self, void*) {
    static_cast<h_counter*>(self)->count += COUNTER_STEP;
    return core::res_ok;
  }

  static core::t_result on_save(h_object* self, void* arg) {
    t_block_writer(*static_cast<h_msg_save*>(arg)->stream).number(static_cast<h_counter*>(self)->count);
    return core::res_ok;
  }

  static core::t_result on_read(h_object* self, void* arg) {
    if (arg == nullptr) return core::res_failed;
    *static_cast<uint32_t*>(arg) = static_cast<h_counter*>(self)->count;
    return core::res_ok;
  }
};

class h_counter_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_counter") return nullptr;
    return create_restored<h_counter>(request, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_counter"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_counter";
    return 1;
  }
};

h_counter_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
