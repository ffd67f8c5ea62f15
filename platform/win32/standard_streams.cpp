// standard_streams.cpp: nothing to protect on Windows: the engine is a graphical program, and a
// write to a pipe whose reader has gone fails without a signal.
#include "../platform.h"

namespace platform {

void protect_standard_streams() noexcept {}

}  // namespace platform
