// A small engine object for tests: handlers append their id to a trace that outlives the object,
// and the destructor records that it ran.
#pragma once

#include <string>
#include <vector>

#include "object/h_object.h"

struct probe_log {
  std::vector<int> ran;  // ids of the handlers in the order they ran
  int destroyed = 0;     // how many times a probe's destructor ran
};

class probe : public h_object {
public:
  probe_log& log;

  explicit probe(probe_log& log_, i_objman* owner = nullptr, const std::string& name = "i_probe:p")
      : h_object(owner, name, 0), log(log_) {}
  ~probe() override { ++log.destroyed; }
};

// A handler that records its id and answers a fixed result.
template <int id, core::t_result result = core::res_ok>
core::t_result record(h_object* self, void*) {
  static_cast<probe*>(self)->log.ran.push_back(id);
  return result;
}
