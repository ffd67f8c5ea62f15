/*
 * Both call targets ignore their arguments, bump a counter and return res_ok, so timing them
 * through a base pointer measures little besides the virtual call.
 */
#include "virtual_floor.h"

namespace {

struct callee final : bench::i_callee {
  uint32_t count = 0;
  core::t_result call(int32_t, void*) override {
    ++count;
    return core::res_ok;
  }
};

}  // namespace

bench::i_callee* bench::make_callee() { return new callee(); }

bench::h_callable::h_callable(const std::string& name_, const t_handler_row* rows, uint32_t count)
    : h_object(nullptr, name_, 0) {
  register_handlers(rows, count);
}

core::t_result bench::h_callable::call(int32_t, void*) {
  ++tag;
  return core::res_ok;
}
