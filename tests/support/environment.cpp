// One environment variable set or removed while a test runs, on both platforms.
#include "environment.h"

#include <cstdlib>

namespace test_support {

namespace {

void set_variable(const std::string& name, const char* value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value != nullptr ? value : "");
#else
  if (value != nullptr) setenv(name.c_str(), value, 1);
  else unsetenv(name.c_str());
#endif
}

}  // namespace

t_environment_variable::t_environment_variable(const std::string& name, const char* value) : name_(name) {
  if (const char* old = std::getenv(name_.c_str())) {
    had_value_ = true;
    old_value_ = old;
  }
  set_variable(name_, value);
}

t_environment_variable::~t_environment_variable() {
  set_variable(name_, had_value_ ? old_value_.c_str() : nullptr);
}

}  // namespace test_support
