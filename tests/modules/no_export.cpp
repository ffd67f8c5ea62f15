// A library that is no module: it exports no GetFactory.
#include "fixture_log.h"

namespace {
struct unload_witness {
  ~unload_witness() { fixture_log("unload no_export"); }
} witness;
}  // namespace

extern "C" int fixture_not_a_factory() { return 7; }
