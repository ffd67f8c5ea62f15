// The messages and records of the "i_state" fixture objects (module fixture_state), shared by
// the module and the tests that drive it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t msg_state_set = 200;   // argument: t_state, copied into the object
inline constexpr int32_t msg_state_get = 201;   // argument: t_state, filled from the object
inline constexpr int32_t msg_state_link = 202;  // argument: t_state_link, appended to the links

struct t_state {
  uint32_t level = 0;
  uint32_t score = 0;
  std::string label;
  uint32_t runs = 0;  // msg_run received since creation; not saved
};

struct t_state_link {
  std::string name;
  uint32_t flags = 0;
};
