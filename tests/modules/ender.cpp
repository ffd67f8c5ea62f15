// A fixture module whose object ends the process from its msg_run handler, as END names:
//   abort      calls abort()
//   terminate  calls std::terminate
//   thread     runs a thread whose function throws, which nothing catches
//   pure       calls a pure virtual function, from the base's constructor
//   raise      raises the fault's own exception or signal itself (Windows: RaiseException with an
//              access violation's code; POSIX: raise(SIGSEGV)), which is no fault
//   wild       calls a function at an address where nothing is mapped
//   smash      overwrites its own frame (the saved frame pointer and return address) and returns
// The object is i_end:<any name>.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

const std::string how = END;

// Calls the pure function while the derived part is not yet made, through a pointer the
// optimiser cannot follow, so that the call goes through the table as it stands.
struct t_base;
t_base* volatile under_construction = nullptr;
// The constructor is not inlined into the derived one, which would drop its table for the derived's.
struct t_base {
  [[gnu::noinline]] t_base();
  virtual ~t_base() = default;
  virtual void pure() = 0;
  static void through();
};
t_base::t_base() {
  under_construction = this;
  through();
}
[[gnu::noinline]] void t_base::through() { under_construction->pure(); }
// Two overrides, so that the optimiser cannot take the call for a call of the one.
volatile int overridden = 0;
struct t_derived final : t_base {
  void pure() override { overridden = 1; }
};
struct t_other final : t_base {
  void pure() override { overridden = 2; }
};

using t_function = void (*)();
t_function volatile wild_target = reinterpret_cast<t_function>(0x10);
volatile uintptr_t garbage = 0xfff0;  // in the lowest 64 KiB, which is never mapped

[[gnu::noinline]] void smash() {
  // The words above this frame's own: the frame pointer the caller gave and the return address.
  // Volatile: the optimiser would drop stores into a frame that is about to go.
  volatile uintptr_t* frame = static_cast<volatile uintptr_t*>(__builtin_frame_address(0));
  frame[0] = garbage;
  frame[1] = garbage;
}

[[gnu::noinline]] core::t_result end_here(h_object*, void*) {
  if (how == "abort") std::abort();
  if (how == "terminate") std::terminate();
  if (how == "thread") {
    std::thread([] { throw std::runtime_error("thrown in a thread"); }).join();
  } else if (how == "pure") {
    t_derived made;
  } else if (how == "other") {
    t_other made;
  } else if (how == "raise") {
#ifdef _WIN32
    RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
#else
    std::raise(SIGSEGV);
#endif
  } else if (how == "wild") {
    wild_target();
  } else if (how == "smash") {
    smash();
  }
  return core::res_ok;
}

const t_handler_row table[] = {{msg_run, end_here, false}};

class ender_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_end") return nullptr;
    auto* made = new h_object(request->owner, interface_name + ":" + request->name, 0);
    made->register_handlers(table);
    return made;
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_end"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

ender_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
