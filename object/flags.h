// The flag values that the core reads: an object's class flags (h_object::flags) and a link's
// flags (t_link::flags). Modules set them; nothing else of either word is read.
#pragma once

#include <cstdint>

// h_object::flags
// The module factory hears of the object's final removal (object_removed, twice).
constexpr uint32_t object_notify_removal = 1;
// The object is written into the program cache; objects without it are skipped when saving.
constexpr uint32_t object_saved = 2;
// The object refuses itself: returned by a factory, it is destroyed at once and creation fails.
constexpr uint32_t object_refused = 4;

// t_link::flags
// The link must resolve; failing to is fatal (errors::h_except_sync, code 7).
constexpr uint32_t link_critical = 1;
