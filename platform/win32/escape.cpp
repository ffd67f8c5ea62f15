// escape.cpp: the Escape key's state at this moment (the high bit), not whether it was tapped.
#include "../platform.h"

#include <windows.h>

namespace platform {

bool escape_down() { return (GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }

}  // namespace platform
