// Named references from one object to others, resolved by the object manager on msg_link.
#pragma once

#include <cstdint>
#include <string>

#include "object/flags.h"

class h_object;

struct t_link {
  std::string name;   // descriptor of the target, optionally followed by "," and groups to search
  h_object** target;  // the variable inside the linking object that receives the target
  uint32_t flags;     // link_critical or 0; no other value is read
};
