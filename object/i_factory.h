// The module contract: a module is a library that exports GetFactory, which hands the core the
// module's factory. The core never destroys, releases or copies the factory.
#pragma once

#include <cstdint>
#include <string>

#include "object/export.h"
#include "object/h_msg.h"
#include "object/h_object.h"

class VEK_SHARED i_factory {
public:
  // 1. A new object of the interface on the free store, owned by request->owner and named
  //    "interface:" + request->name; null when this factory does not make the interface. With a
  //    stream in the request the object reads exactly request->block_size bytes of it.
  virtual h_object* create(const std::string& interface_name, h_msg_construct* request) = 0;
  // 2, 3. Places of the module's own; the core never calls them.
  virtual void reserved_2() {}
  virtual void reserved_3() {}
  // 4. Nonzero when this factory answers for the interface.
  virtual int32_t has_interface(const std::string& interface_name) = 0;
  // 5. An object of the interface (with flags value 1) left the manager's group "all".
  virtual void object_removed(const std::string& interface_name) = 0;
  // 6. With a null name: the number of names offered; otherwise nonzero when the index-th name
  //    was written into *name.
  virtual uint32_t offered_name(uint32_t index, std::string* name) = 0;

protected:
  ~i_factory() = default;
};

using t_get_factory = i_factory* (*)();

extern "C" VEK_EXPORT i_factory* GetFactory();
