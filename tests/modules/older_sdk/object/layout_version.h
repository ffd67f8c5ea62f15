// The layout version of an earlier SDK, as a module built against it carries it: put ahead of the
// real header, so that the SDK's own stamp source compiles this value in.
#pragma once

#include <cstdint>

constexpr uint32_t vek_layout_version = 1;

#define VEK_LAYOUT_STAMP_SYMBOL "vek_layout_stamp"
