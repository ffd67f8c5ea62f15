// run_piped on POSIX systems: fork, the files on descriptors 0 to 2, exec.
#include "piped.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

int run_piped(const std::string& program, const std::string& command_line, const std::string& folder,
              const std::string& input_file, const std::string& output_file, const std::string& error_file,
              uint32_t timeout_ms, std::string* error) {
  std::vector<std::string> words{program};
  if (!command_line.empty()) words.push_back(command_line);
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return -1;
  }
  if (child == 0) {
    // Only calls that are safe after fork, and no return into the test.
    const int in = open(input_file.c_str(), O_RDONLY);
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) {
      if (error != nullptr) *error = std::strerror(errno);
      return -1;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      if (error != nullptr) *error = "timed out";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
