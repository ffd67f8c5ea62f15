// A library that modules need beside them: not a module, only code and data that they link to.
#include <cstdint>

#include "object/export.h"
#include "object/layout_version.h"

extern "C" VEK_EXPORT int companion_value() { return 42; }

// What a module that takes its stamp from here would be read as: the engine's own layout.
extern "C" VEK_EXPORT const uint32_t vek_layout_stamp = vek_layout_version;
