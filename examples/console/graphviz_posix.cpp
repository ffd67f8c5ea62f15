// dot on POSIX systems: posix_spawnp with an argument vector on files of the console's own,
// waited for with waitpid's polling form while the terminal, when there is one, is read
// for Escape and Ctrl+C in raw mode (so that Ctrl+C reaches no process as a signal).
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "dot_files.h"
#include "graphviz.h"

extern char** environ;

namespace {

// The terminal in raw mode while it lives: each key arrives as it is typed, Ctrl+C as a byte.
class t_raw_terminal {
public:
  t_raw_terminal() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    termios raw = saved_;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~t_raw_terminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  t_raw_terminal(const t_raw_terminal&) = delete;
  t_raw_terminal& operator=(const t_raw_terminal&) = delete;

  // Waits up to ms for a key; true when Escape or Ctrl+C came (other keys are dropped).
  bool stop_key(int ms) const {
    if (!active_) {
      poll(nullptr, 0, ms);
      return false;
    }
    pollfd key{STDIN_FILENO, POLLIN, 0};
    if (poll(&key, 1, ms) <= 0) return false;
    char typed[64];
    const ssize_t n = read(STDIN_FILENO, typed, sizeof typed);
    for (ssize_t i = 0; i < n; ++i)
      if (typed[i] == '\x1b' || typed[i] == '\x03') return true;
    return false;
  }

private:
  termios saved_{};
  bool active_ = false;
};

// Ends the child and reaps it.
void end(pid_t child) {
  kill(child, SIGKILL);
  while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

t_drawn draw_with_dot(const std::string& dot_text, const std::string& format, uint32_t seconds, std::string& picture,
                      std::string& why) {
  const t_dot_files scratch;
  if (!scratch.made()) {
    why = scratch.why();
    return t_drawn::failed;
  }
  if (!scratch.write_input(dot_text, why)) return t_drawn::failed;
  std::string program = "dot";
  std::string type = "-T" + format;
  std::string output_option = "-o";
  std::string output = scratch.output();
  std::string input = scratch.input();
  char* arguments[] = {program.data(), type.data(), output_option.data(), output.data(), input.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);  // the terminal stays ours
  pid_t child = 0;
  const int started = posix_spawnp(&child, "dot", &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) {
    why = std::strerror(started);
    return started == ENOENT ? t_drawn::not_installed : t_drawn::failed;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  const t_raw_terminal terminal;
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) break;
    if (ended < 0 && errno != EINTR) {
      why = std::strerror(errno);
      end(child);
      return t_drawn::failed;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      end(child);
      why = "dot did not finish within " + std::to_string(seconds) + " s and was ended";
      return t_drawn::timed_out;
    }
    if (terminal.stop_key(50)) {
      end(child);
      why = "the wait for dot was ended at the terminal, and dot with it";
      return t_drawn::stopped;
    }
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    why = WIFEXITED(status) ? "dot ended with status " + std::to_string(WEXITSTATUS(status))
                            : "dot ended by signal " + std::to_string(WTERMSIG(status));
    return t_drawn::failed;
  }
  return scratch.read_output(picture, why) ? t_drawn::done : t_drawn::failed;
}
