// The messages of the "i_versioned" fixture objects (module versioned.cpp, built in three versions
// from one source), shared by the module and the tests that drive it.
#pragma once

#include <cstdint>
#include <string>

inline constexpr int32_t msg_versioned_get = 300;     // argument: t_versioned, filled from the object
inline constexpr int32_t msg_versioned_set = 301;     // argument: t_versioned, count and label copied in
inline constexpr int32_t msg_versioned_reload = 302;  // argument: t_versioned_reload
inline constexpr int32_t msg_versioned_refuse = 303;  // argument: bool, the factory refuses removals
inline constexpr int32_t msg_versioned_reload_next = 304;  // argument: bool, the factory's next create
                                                           // asks for a reload of its module first

struct t_versioned {
  uint32_t version = 0;  // the build of the module that made the object
  uint32_t count = 0;
  std::string label;
};

// Asks the manager to reload a module from inside a handler of the object (msg_versioned_reload,
// and the run message).
struct t_versioned_reload {
  std::string module;
  bool as_sender = true;  // the object names itself as the request's sender
  int32_t result = -1;    // the manager's answer
  std::string reason;
};
