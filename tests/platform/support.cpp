// support.cpp: helpers shared by the platform tests.
#include "support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

namespace test_support {

fs::path build_folder() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD size = GetModuleFileNameA(nullptr, path, sizeof path);
  return fs::path(std::string(path, size)).parent_path();
#else
  return fs::read_symlink("/proc/self/exe").parent_path();
#endif
}

std::string helper_path() { return (build_folder() / VEK_HELPER_NAME).string(); }
std::string fixture_path() { return (build_folder() / VEK_FIXTURE_NAME).string(); }

std::string unique_name(const std::string& stem) {
  static std::atomic<unsigned> counter{0};
  static const unsigned long long seed = std::random_device{}() ^
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::ostringstream text;
  text << stem << "_" << std::hex << seed << "_" << counter++;
  return text.str();
}

t_temp_folder::t_temp_folder() : folder(fs::temp_directory_path() / unique_name("vek_platform")) {
  fs::create_directories(folder);
}

t_temp_folder::~t_temp_folder() {
  std::error_code ignored;
  // Read-only leftovers of a test must not keep the folder alive.
  for (auto it = fs::recursive_directory_iterator(folder, ignored); it != fs::recursive_directory_iterator();
       it.increment(ignored)) {
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::remove_all(folder, ignored);
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool wait_for_file(const fs::path& path, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::error_code ignored;
  while (!fs::exists(path, ignored)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::vector<std::string> recorded_arguments(const fs::path& file) {
  // Each argument as its length, a colon, its bytes and a line feed.
  const std::string text = read_file(file);
  std::vector<std::string> arguments;
  size_t at = 0;
  while (at < text.size()) {
    const size_t colon = text.find(':', at);
    if (colon == std::string::npos) throw std::runtime_error("damaged record " + file.string());
    const size_t length = std::stoul(text.substr(at, colon - at));
    arguments.push_back(text.substr(colon + 1, length));
    at = colon + 1 + length + 1;
  }
  return arguments;
}

std::string backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

static void set_variable(const std::string& name, const std::string* value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value->c_str() : "");
#else
  if (value) setenv(name.c_str(), value->c_str(), 1);
  else unsetenv(name.c_str());
#endif
}

t_environment::t_environment(const std::string& variable, const std::string* value) : name(variable) {
  const char* old = getenv(name.c_str());
  had_value = old != nullptr;
  if (old) old_value = old;
  set_variable(name, value);
}

t_environment::~t_environment() { set_variable(name, had_value ? &old_value : nullptr); }

}  // namespace test_support
