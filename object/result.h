// Result codes of every handler and service. Only res_ok is success; a t_result is also thrown by
// value to abandon an operation and caught at the operation's outermost frame.
#pragma once

#include <cstdint>

namespace core {

enum t_result : int32_t {
  res_ok = 0,         // success
  res_failed = 1,     // a required item is missing, or the input is inconsistent
  res_not_found = 2,  // refused: a resource or container is unavailable, or the item is already there
  res_unhandled = 3,  // no handler list for the message number
  res_stop = 4,       // a handler ended its chain
};

}  // namespace core
