// Result codes of every handler and service. Only res_ok is success; a t_result is also thrown by
// value to abandon an operation and caught at the operation's outermost frame.
#pragma once

#include <cstdint>
#include <string>

namespace core {

enum t_result : int32_t {
  res_ok = 0,         // success
  res_failed = 1,     // a required item is missing, or the input is inconsistent
  res_not_found = 2,  // refused: a resource or container is unavailable, or the item is already there
  res_unhandled = 3,  // no handler list for the message number
  res_stop = 4,       // a handler ended its chain
};

// The enumerator's name ("res_not_found"), or "result N" for a value that has none.
inline std::string result_name(t_result result) {
  switch (result) {
    case res_ok: return "res_ok";
    case res_failed: return "res_failed";
    case res_not_found: return "res_not_found";
    case res_unhandled: return "res_unhandled";
    case res_stop: return "res_stop";
  }
  return "result " + std::to_string(static_cast<int32_t>(result));
}

}  // namespace core
