// What the demo modules share: the message they add to the engine's. Each module compiles its own
// copy; they meet only through messages and links.
#pragma once

#include <cstdint>

// A number beyond the engine's own: "what is your reading?" The argument is a uint32_t that the
// receiver fills (a reactor's output, a crawler's distance).
constexpr int32_t msg_demo_reading = 100;
