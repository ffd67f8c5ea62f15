// One environment variable set or removed while a test runs, on both platforms.
#pragma once

#include <string>

namespace test_support {

// Sets the variable to `value` (removes it for a null value) and puts the old state back at its end.
class t_environment_variable {
public:
  t_environment_variable(const std::string& name, const char* value);
  ~t_environment_variable();
  t_environment_variable(const t_environment_variable&) = delete;
  t_environment_variable& operator=(const t_environment_variable&) = delete;

private:
  std::string name_;
  bool had_value_ = false;
  std::string old_value_;
};

}  // namespace test_support
