// Beside fixture.cpp: a module that needs the companion library, and stamps that are no data of
// the module's own, which the loader must refuse without reading them or running module code.
//   STAMP_COMPANION  links the companion and asks it for a value when the module is loaded
//   STAMP_ABSOLUTE   an absolute symbol of the stamp's name (its "address" is 0x10)
//   STAMP_IFUNC      a stamp resolved by code at run time, whose resolver logs that it ran
//   STAMP_ELSEWHERE  no stamp of its own: the one the companion library defines
#include <cstdint>
#include <string>

#include "fixture_log.h"
#include "object/layout_version.h"

#if defined(STAMP_COMPANION) || defined(STAMP_ELSEWHERE)
extern "C" int companion_value();
namespace {
const int companion_seen = (fixture_log("companion " + std::to_string(companion_value())), 0);
}
#endif

#if defined(STAMP_ABSOLUTE)
asm(".globl vek_layout_stamp\n\t.set vek_layout_stamp, 0x10");
#elif defined(STAMP_IFUNC)
namespace {
const uint32_t resolved_stamp = vek_layout_version;
}
extern "C" {
using t_stamp_shape = void();
t_stamp_shape* resolve_stamp() {
  fixture_log("stamp resolver ran");
  return reinterpret_cast<t_stamp_shape*>(const_cast<uint32_t*>(&resolved_stamp));
}
__attribute__((visibility("default"))) void vek_layout_stamp() __attribute__((ifunc("resolve_stamp")));
}
#elif defined(STAMP_ELSEWHERE)
extern "C" const uint32_t vek_layout_stamp;
namespace {
// Kept in every build, so that the stamp stays a symbol this module takes from another library.
__attribute__((used)) const uint32_t* const stamp_seen = &vek_layout_stamp;
}
#endif
