// The floor for dispatch: one call through a virtual table, defined in another translation unit
// so that the compiler cannot see the target.
#pragma once

#include "object/result.h"

#include <cstdint>

namespace bench {

struct i_callee {
  virtual ~i_callee() = default;
  virtual core::t_result call(int32_t msg, void* arg) = 0;
};

i_callee* make_callee();

}  // namespace bench
