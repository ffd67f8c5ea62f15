// The layout version of another SDK, as a module built against a later one would carry it: put
// ahead of the real header, so that the SDK's own stamp source compiles this value in.
#pragma once

#include <cstdint>

constexpr uint32_t vek_layout_version = 1000;

#define VEK_LAYOUT_STAMP_SYMBOL "vek_layout_stamp"
