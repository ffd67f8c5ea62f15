// t_coprocess on POSIX systems: fork, two pipes, exec.
#include "coprocess.h"

#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "child_posix.h"

namespace test_support {

// Keeps the child's pid and this side's two pipe ends, with -1 for none. The constructor fills in
// the pipe ends only once both pipes and the fork have succeeded. shows() gathers output in
// output_ and moves checked_ past each match, while exit_status() reaps the child and keeps the
// result.
struct t_coprocess::t_process {
  pid_t child = -1;
  int input = -1;   // its standard input, written here
  int output = -1;  // its standard output, read here
  int status = -1;
};

t_coprocess::t_coprocess(const std::string& program, const std::string& folder, const std::string& error_file)
    : process_(std::make_unique<t_process>()) {
  int in[2], out[2];
  // Close-on-exec shuts the child's copies of the pipe ends, while the dup2 copies stay open. If
  // the program kept in[1], close_input() would never give it an end of input.
  if (pipe2(in, O_CLOEXEC) != 0) return;
  if (pipe2(out, O_CLOEXEC) != 0) {
    close(in[0]);
    close(in[1]);
    return;
  }
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  process_->child = fork();
  if (process_->child == 0) {
    // Only calls that are safe after fork, and no return into the test.
    const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(err, 2) < 0 || chdir(folder.c_str()) != 0)
      _exit(127);
    execv(argv[0], argv);
    _exit(127);
  }
  // With out[1] still open here, shows() would not see the end of the output.
  close(in[0]);
  close(out[1]);
  if (process_->child < 0) {
    close(in[1]);
    close(out[0]);
    return;
  }
  process_->input = in[1];
  process_->output = out[0];
}

t_coprocess::~t_coprocess() {
  close_input();
  if (process_->child > 0 && process_->status < 0) exit_status(std::chrono::milliseconds(0));
  if (process_->output >= 0) close(process_->output);
}

bool t_coprocess::started() const { return process_->input >= 0; }

bool t_coprocess::write(const std::string& text) {
  if (process_->input < 0) return false;
  // A program that has gone makes the write fail, not end the test.
  void (*saved)(int) = std::signal(SIGPIPE, SIG_IGN);
  std::string::size_type done = 0;
  // A pipe may take only part of the text, so the rest is offered again.
  while (done < text.size()) {
    const ssize_t wrote = ::write(process_->input, text.data() + done, text.size() - done);
    if (wrote <= 0) break;
    done += static_cast<std::string::size_type>(wrote);
  }
  std::signal(SIGPIPE, saved);
  return done == text.size();
}

bool t_coprocess::shows(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(wanted, checked_) == std::string::npos) {
    if (process_->output < 0 || std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{process_->output, POLLIN, 0};
    // Waits 50 ms at most before the deadline is looked at again.
    if (poll(&ready, 1, 50) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(process_->output, buffer, sizeof buffer);
    if (got <= 0) return false;  // it has closed its output
    output_.append(buffer, static_cast<std::size_t>(got));
  }
  // In "ok 1 ok 2" a first search for "ok" leaves checked_ at 2; the next finds 5 and leaves 7.
  checked_ = output_.find(wanted, checked_) + wanted.size();
  return true;
}

void t_coprocess::close_input() {
  if (process_->input >= 0) close(process_->input);
  process_->input = -1;
}

int t_coprocess::exit_status(std::chrono::milliseconds timeout) {
  if (process_->child > 0 && process_->status < 0) {
    process_->status = wait_for_child(process_->child, std::chrono::steady_clock::now() + timeout);
    // Once reaped, the pid may belong to another process, so it must not be waited for or killed
    // again.
    process_->child = -1;
  }
  return process_->status;
}

}  // namespace test_support
