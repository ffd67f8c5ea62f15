// common.cpp: path form and error texts shared by the POSIX backend.
#include "../platform.h"
#include "../stream_path.h"
#include "posix_common.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace platform::posix {

std::string native_path(const std::string& path) {
  std::string result = path;
  std::replace(result.begin(), result.end(), '\\', '/');
  return result;
}

void set_error(std::string* error, int code) {
  if (error) {
    char buffer[256];
    // The GNU strerror_r may return a static text instead of filling the buffer.
    auto text = strerror_r(code, buffer, sizeof buffer);
    if constexpr (std::is_same_v<decltype(text), int>) {
      *error = text == 0 ? buffer : "error " + std::to_string(code);
    } else {
      *error = text;
    }
  }
}

void set_error(std::string* error, const std::string& text) {
  if (error) *error = text;
}

}  // namespace platform::posix

namespace platform {

std::string file_system_path(const std::string& path) { return posix::native_path(path); }

std::filesystem::path stream_path(const std::string& path) { return posix::native_path(path); }

std::string from_stream_path(const std::filesystem::path& path) { return path.string(); }

}  // namespace platform
