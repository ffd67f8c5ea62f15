// process.cpp: the launch service on POSIX: posix_spawn, never a shell; a file that is not a
// program goes to xdg-open as a document. Children that nobody waits for any more are reaped at
// the next launch or close, so that none stays a zombie, without a thread or signal handler.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <mutex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform::posix {

namespace {

bool is_program(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Relative paths are taken from the caller's directory, although the child starts in `folder`.
std::string absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char buffer[PATH_MAX];
  if (!getcwd(buffer, sizeof buffer)) return path;
  return std::string(buffer) + "/" + path;
}

}  // namespace

std::string find_in_path(const std::string& name) {
  const char* path = getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return {};
  std::string list = path;
  size_t start = 0;
  for (;;) {
    const size_t end = list.find(':', start);
    const std::string folder = list.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!folder.empty()) {
      const std::string candidate = folder + "/" + name;
      if (is_program(candidate)) return candidate;
    }
    if (end == std::string::npos) return {};
    start = end + 1;
  }
}

int spawn(const std::string& program, const std::vector<std::string>& arguments,
          const std::string* folder, pid_t& child) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  int code = posix_spawn_file_actions_init(&actions);
  if (code != 0) return code;
  if (folder) code = posix_spawn_file_actions_addchdir_np(&actions, folder->c_str());
  if (code == 0) code = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return code;
}

namespace {

// Children given up while they still ran. Only these pids are ever waited for here: a wait for
// any child would steal the ones that a caller still holds. The lock is for modules that launch
// or close from threads of their own.
std::mutex given_up_lock;
std::vector<pid_t> given_up;

// One look without blocking; true once the child is gone (reaped now, or not ours to reap).
bool reaped(pid_t child) noexcept {
  int status;
  pid_t result;
  do {
    result = waitpid(child, &status, WNOHANG);
  } while (result < 0 && errno == EINTR);
  return result != 0;
}

}  // namespace

void reap_given_up() noexcept {
  try {
    const std::lock_guard<std::mutex> hold(given_up_lock);
    std::erase_if(given_up, reaped);
  } catch (...) {
    // The lock could not be had: the next launch or close tries again.
  }
}

void reap_later(pid_t child) noexcept {
  if (reaped(child)) return;
  try {
    const std::lock_guard<std::mutex> hold(given_up_lock);
    given_up.push_back(child);
  } catch (...) {
    // No memory or no lock: the child stays a zombie until this process ends, which is harmless.
  }
}

namespace {

struct t_child {
  pid_t pid;
  bool ended = false;
  uint32_t exit_code = 0;
};

// One non-blocking look at the child; true once it has ended.
bool check(t_child& child, std::string* error, bool& failed) {
  if (child.ended) return true;
  int status;
  const pid_t result = waitpid(child.pid, &status, WNOHANG);
  if (result == 0) return false;
  if (result < 0) {
    if (errno == EINTR) return false;
    set_error(error, errno);
    failed = true;
    return false;
  }
  child.ended = true;
  child.exit_code = WIFEXITED(status) ? uint32_t(WEXITSTATUS(status)) : 128u + uint32_t(WTERMSIG(status));
  return true;
}

}  // namespace

}  // namespace platform::posix

namespace platform {

using namespace posix;

t_process launch(const std::string& file, uint32_t flags, const std::string* parameters,
                 void* /*owner_window: no windows here*/, const std::string* folder,
                 const std::string* verb, int32_t /*show: no windows here*/, std::string* error) {
  reap_given_up();
  if (verb && !verb->empty() && *verb != "open") {
    set_error(error, "verb \"" + *verb + "\" is not supported here; only \"open\" is");
    return nullptr;
  }
  const std::string target = native_path(file);
  std::string native_folder;
  if (folder && !folder->empty()) native_folder = native_path(*folder);
  const std::string* child_folder = native_folder.empty() ? nullptr : &native_folder;

  // A program by path, a program found in PATH, or else a document.
  std::string program;
  std::vector<std::string> arguments;
  std::string document;
  if (target.find('/') != std::string::npos) {
    const std::string path = absolute(target);
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
      set_error(error, errno);
      return nullptr;
    }
    if (is_program(path)) program = path; else document = path;
  } else {
    program = find_in_path(target);
    if (program.empty()) {
      const std::string path = absolute(target);
      struct stat info;
      if (stat(path.c_str(), &info) != 0) {
        set_error(error, ENOENT);
        return nullptr;
      }
      if (is_program(path)) program = path; else document = path;
    }
  }
  if (program.empty()) {
    program = find_in_path("xdg-open");
    if (program.empty()) {
      set_error(error, "no program to open the document " + document + " (xdg-open not found)");
      return nullptr;
    }
    arguments = {"xdg-open", document};
  } else {
    arguments.push_back(program);
    if (parameters) {
      for (std::string& argument : split_launch_arguments(*parameters)) arguments.push_back(std::move(argument));
    }
  }

  pid_t pid;
  const int code = spawn(program, arguments, child_folder, pid);
  if (code != 0) {
    set_error(error, code);
    return nullptr;
  }
  if ((flags & launch_keep_process) == 0) {
    reap_later(pid);
    return nullptr;
  }
  return new t_child{pid};
}

t_wait_result wait_process(t_process process, uint32_t timeout_ms, uint32_t* exit_code, std::string* error) {
  if (!process) {
    set_error(error, EINVAL);
    return t_wait_result::failed;
  }
  t_child& child = *static_cast<t_child*>(process);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    bool failed = false;
    if (check(child, error, failed)) {
      if (exit_code) *exit_code = child.exit_code;
      return t_wait_result::signalled;
    }
    if (failed) return t_wait_result::failed;
    if (timeout_ms != wait_forever && std::chrono::steady_clock::now() >= deadline) return t_wait_result::timed_out;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

int32_t process_id(t_process process) noexcept {
  return process ? int32_t(static_cast<t_child*>(process)->pid) : -1;
}

void close_process(t_process process) noexcept {
  if (!process) return;
  t_child* child = static_cast<t_child*>(process);
  if (!child->ended) reap_later(child->pid);
  delete child;
  reap_given_up();
}

}  // namespace platform
