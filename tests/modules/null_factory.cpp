// A module whose GetFactory answers null.
#include "fixture_log.h"
#include "object/i_factory.h"

namespace {
struct unload_witness {
  ~unload_witness() { fixture_log("unload null_factory"); }
} witness;
}  // namespace

extern "C" i_factory* GetFactory() { return nullptr; }
