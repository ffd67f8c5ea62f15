// The SDK's stamp, which vek_add_module compiles into every module: the layout version that the
// module was built against, as exported data that the engine's loader reads before it calls the
// module's GetFactory.
#include "object/export.h"
#include "object/layout_version.h"

extern "C" VEK_EXPORT const uint32_t vek_layout_stamp = vek_layout_version;
