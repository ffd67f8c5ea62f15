// Build identity, shell launch and the small services beside them. The build text and the launch
// come with the build identity; until then they answer nothing.
#include "objman/h_obj_man.h"

void h_obj_man::write_build_file() {}

uint32_t h_obj_man::build_info(std::string&) { return 0; }

void* h_obj_man::shell_execute(const std::string&, uint32_t, const std::string*, void*, const std::string*,
                               const std::string*, int32_t) {
  return nullptr;
}

std::string& h_obj_man::current_cache_path(std::string& result) {
  result = cache_path;
  return result;
}

// Keeps its place in the service table.
core::t_result h_obj_man::reserved_op(uint32_t, uint32_t, uint32_t) { return core::res_failed; }
