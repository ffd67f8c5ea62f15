// Fatal errors: they travel to the entry point and end in the numbered fatal error report.
// h_except deliberately has no standard-library base, so a handler for std::exception misses it.
#pragma once

#include <cstdint>
#include <string>

#include "object/export.h"

// Codes of the fatal error report, shared by the core and every module.
enum t_error_code : int32_t {
  err_general = 0,
  err_video_mode = 1,
  err_video_features = 2,
  err_texture_load = 3,
  err_mesh_load = 4,
  err_shader_load = 5,
  err_device_reset = 6,
  err_sync = 7,
  err_run = 8,
  err_net_init = 9,
  err_no_object = 10,
  err_level_load = 11,
  err_level_crc = 12,
  err_sound_init = 13,
  err_interface_init = 14,
  err_profile_read = 15,
  err_invalid_code = 16,
};

namespace errors {

class VEK_SHARED h_except {
public:
  std::string text;  // the error text; the report does not show it
  int32_t code;      // selects the report's hints (t_error_code)

  h_except(const std::string& text, int32_t code);
  h_except(const h_except& other);
  h_except& operator=(const h_except& other);
  virtual ~h_except();
};

// A critical link could not be resolved (code 7).
class VEK_SHARED h_except_sync : public h_except {
public:
  explicit h_except_sync(int32_t code);
  ~h_except_sync() override;
};

// The run message arrived without a main object (code 10).
class VEK_SHARED h_except_object : public h_except {
public:
  explicit h_except_object(int32_t code);
  ~h_except_object() override;
};

}  // namespace errors
