// The floor for dispatch: one call through a virtual table, defined in another translation unit
// so that the compiler cannot see the target.
#pragma once

#include <cstdint>
#include <string>

#include "object/h_object.h"
#include "object/result.h"

namespace bench {

struct i_callee {
  virtual ~i_callee() = default;
  virtual core::t_result call(int32_t msg, void* arg) = 0;
};

i_callee* make_callee();

// An engine object with one virtual operation of its own beside dispatch, so that a virtual call
// and a dispatch can be measured on the very same objects.
class h_callable : public h_object {
public:
  h_callable(const std::string& name, const t_handler_row* rows, uint32_t count);
  virtual core::t_result call(int32_t msg, void* arg);  // counts in tag, like the handlers do
};

}  // namespace bench
