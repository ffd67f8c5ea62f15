// Where the running test program lies, as each system tells it.
#include "program_folder.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace test_support {

std::filesystem::path program_folder() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::filesystem::path(std::string(path, size)).parent_path();
#else
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
}

}  // namespace test_support
