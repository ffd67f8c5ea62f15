// A fixture module whose object crashes in a handler, as CRASH names:
//   null    its msg_run handler writes through a null pointer
//   divide  its msg_run handler broadcasts message 200, whose handler divides an integer by zero
//   deep    its msg_run handler recurses until the stack overflows
// The object is i_crash:<any name>. Neither fault can be seen by the compiler, nor by the
// sanitizers, which would report it in their own way instead.
#include <string>

#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

const std::string how = CRASH;

// Both read at run time: 1 / x alone the compiler answers without dividing.
volatile int one = 1;
volatile int zero = 0;
volatile int sink = 0;
int* volatile nowhere = nullptr;

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] core::t_result write_nowhere(h_object*, void*) {
  *nowhere = 1;
  return core::res_ok;
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] core::t_result divide(h_object*, void*) {
  sink = one / zero;
  return core::res_ok;
}

// Each call keeps a frame that the compiler cannot drop, and is no tail call.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] int recurse(int depth) {
  volatile char frame[256];
  frame[0] = static_cast<char>(depth);
  return recurse(depth + 1) + frame[0];
}

core::t_result overflow(h_object*, void*) {
  sink = recurse(0);
  return core::res_ok;
}

core::t_result broadcast_200(h_object* self, void*) {
  self->owner->broadcast(200, nullptr, nullptr);
  return core::res_ok;
}

const t_handler_row null_table[] = {{msg_run, write_nowhere, false}};
const t_handler_row divide_table[] = {{msg_run, broadcast_200, false}, {200, divide, false}};
const t_handler_row deep_table[] = {{msg_run, overflow, false}};

class crash_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_crash") return nullptr;
    auto* made = new h_object(request->owner, interface_name + ":" + request->name, 0);
    if (how == "null") made->register_handlers(null_table);
    else if (how == "divide") made->register_handlers(divide_table);
    else made->register_handlers(deep_table);
    return made;
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_crash"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

crash_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
