// One environment variable set or removed while a test runs, on both platforms. On Windows the
// value is UTF-8, set through the wide environment, so that programs started later see names in
// any language as they are.
#include "environment.h"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

namespace test_support {

namespace {

#ifdef _WIN32
std::wstring wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
  return result;
}

std::string narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(size > 1 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}
#endif

void set_variable(const std::string& name, const char* value) {
#ifdef _WIN32
  _wputenv_s(wide(name).c_str(), value != nullptr ? wide(value).c_str() : L"");
#else
  if (value != nullptr) setenv(name.c_str(), value, 1);
  else unsetenv(name.c_str());
#endif
}

bool get_variable(const std::string& name, std::string& value) {
#ifdef _WIN32
  const wchar_t* found = _wgetenv(wide(name).c_str());
  if (found != nullptr) value = narrow(found);
#else
  const char* found = std::getenv(name.c_str());
  if (found != nullptr) value = found;
#endif
  return found != nullptr;
}

}  // namespace

t_environment_variable::t_environment_variable(const std::string& name, const char* value) : name_(name) {
  had_value_ = get_variable(name_, old_value_);
  set_variable(name_, value);
}

t_environment_variable::~t_environment_variable() {
  set_variable(name_, had_value_ ? old_value_.c_str() : nullptr);
}

}  // namespace test_support
