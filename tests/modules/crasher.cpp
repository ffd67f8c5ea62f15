// A fixture module whose object crashes in a handler, as CRASH names:
//   null    its msg_run handler writes through a null pointer
//   divide  its msg_run handler broadcasts message 200, whose handler divides an integer by zero
//   deep    its msg_run handler recurses until the stack overflows
//   wild    its msg_run handler calls code at an address where nothing is mapped
//   smash   its msg_run handler overwrites its callee's return address with such an address
//   stack   its msg_run handler moves the stack pointer where nothing is mapped and pushes
//   raise   its msg_run handler raises SIGSEGV itself
//   none    its msg_run handler returns at once: the run ends normally, having allocated little
//   nested  its msg_run handler broadcasts message 200, whose handler broadcasts it again until
//           the manager is 20 deliveries deep, and then writes through a null pointer
// The object is i_crash:<any name>. No fault can be seen by the compiler, nor by the
// sanitizers, which would report it in their own way instead.
#include <csignal>
#include <cstdint>
#include <memory>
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
// In the first page, which is never mapped.
volatile uintptr_t unmapped = 0x40;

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

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] core::t_result jump_wild(h_object*, void*) {
  reinterpret_cast<void (*)()>(unmapped)();
  return core::res_ok;
}

// The slot above the saved frame pointer is the return address.
[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] void return_wild() {
  auto* const slot = static_cast<void* volatile*>(__builtin_frame_address(0)) + 1;
  *slot = reinterpret_cast<void*>(unmapped);
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] core::t_result smash(h_object*, void*) {
  return_wild();
  return core::res_ok;
}

[[gnu::noinline, gnu::no_sanitize("address", "undefined")]] core::t_result bad_stack(h_object*, void*) {
  const uintptr_t pointer = unmapped + 0x1000;
#if defined(__x86_64__)
  asm volatile("mov %0, %%rsp\n\tpushq $0" : : "r"(pointer) : "memory");
#elif defined(__i386__)
  asm volatile("mov %0, %%esp\n\tpushl $0" : : "r"(pointer) : "memory");
#else
  (void)pointer;
  *nowhere = 1;
#endif
  return core::res_ok;
}

core::t_result raise_segv(h_object*, void*) {
  std::raise(SIGSEGV);
  return core::res_ok;
}

core::t_result returns(h_object*, void*) { return core::res_ok; }

// Deliveries so far: the run, then each broadcast.
int depth = 1;

core::t_result nest(h_object* self, void* arg) {
  if (++depth < 20) {
    self->owner->broadcast(200, nullptr, nullptr);
    return core::res_ok;
  }
  return write_nowhere(self, arg);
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
const t_handler_row wild_table[] = {{msg_run, jump_wild, false}};
const t_handler_row smash_table[] = {{msg_run, smash, false}};
const t_handler_row stack_table[] = {{msg_run, bad_stack, false}};
const t_handler_row raise_table[] = {{msg_run, raise_segv, false}};
const t_handler_row none_table[] = {{msg_run, returns, false}};
const t_handler_row nested_table[] = {{msg_run, broadcast_200, false}, {200, nest, false}};

class crash_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_crash") return nullptr;
    // Held until handed over: registering the rows can run out of memory.
    auto made = std::make_unique<h_object>(request->owner, interface_name + ":" + request->name, 0);
    if (how == "null") made->register_handlers(null_table);
    else if (how == "divide") made->register_handlers(divide_table);
    else if (how == "wild") made->register_handlers(wild_table);
    else if (how == "smash") made->register_handlers(smash_table);
    else if (how == "stack") made->register_handlers(stack_table);
    else if (how == "raise") made->register_handlers(raise_table);
    else if (how == "nested") made->register_handlers(nested_table);
    else if (how == "none") made->register_handlers(none_table);
    else made->register_handlers(deep_table);
    return made.release();
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_crash"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

crash_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
