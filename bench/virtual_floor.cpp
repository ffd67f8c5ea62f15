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
