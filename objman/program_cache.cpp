// The program cache services. Saving and loading come with the program cache file; until then
// both refuse.
#include "objman/h_obj_man.h"

core::t_result h_obj_man::save_cache(const std::string&, const std::string*, const std::string*) {
  return core::res_failed;
}

core::t_result h_obj_man::load_cache(const std::string&, std::string*, int32_t, t_string_list*) {
  return core::res_failed;
}

std::string& h_obj_man::current_cache_path(std::string& result) {
  result = cache_path;
  return result;
}
