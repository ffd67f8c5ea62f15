// run_piped on POSIX systems: fork, the files on descriptors 0 to 2, exec.
#include "piped.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "child_posix.h"

// Wraps the line in a list of at most one word and leaves the rest to run_piped_words, so "-x a"
// arrives unsplit as argv[1].
int run_piped(const std::string& program, const std::string& command_line, const std::string& folder,
              const std::string& input_file, const std::string& output_file, const std::string& error_file,
              uint32_t timeout_ms, std::string* error) {
  std::vector<std::string> arguments;
  if (!command_line.empty()) arguments.push_back(command_line);
  return run_piped_words(program, arguments, folder, input_file, output_file, error_file, timeout_ms, error);
}

int run_piped_words(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                    const std::string& input_file, const std::string& output_file, const std::string& error_file,
                    uint32_t timeout_ms, std::string* error) {
  std::vector<std::string> words{program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  // execv takes a null-terminated array of writable pointers. They point into the copies held by
  // words, which must not change from here on. All of it is built before the fork because the
  // child should not allocate memory.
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
    // The files are already open when chdir runs, so their relative paths count from the caller's
    // folder, while a relative program path counts from the new one. A step that fails ends the
    // child with 127, which the parent returns like any other exit status.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        chdir(folder.c_str()) != 0)
      _exit(127);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  const int status = test_support::wait_for_child(
      child, std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms));
  if (status == -1 && error != nullptr) *error = "timed out";
  // The caller sees -1 here too; only the error text tells a failed wait from a time-out.
  if (status == -2) {
    if (error != nullptr) *error = std::strerror(errno);
    return -1;
  }
  return status;
}
