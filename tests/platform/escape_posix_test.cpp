// The Escape poll on POSIX reads the controlling terminal; these tests give the helper a real
// pseudo-terminal. (Windows reads the keyboard's state instead, which Wine cannot fake.)
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

using namespace test_support;

namespace {

using namespace std::chrono;

// The helper polling for Escape on a terminal of its own, in a session of its own.
class t_terminal_helper {
public:
  t_terminal_helper() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    const std::string slave_name = ptsname(master);
    slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const std::string helper = helper_path();
    child = fork();
    if (child == 0) {
      setsid();
      const int terminal = open(slave_name.c_str(), O_RDWR);  // becomes the controlling terminal
      dup2(terminal, 0), dup2(terminal, 1), dup2(terminal, 2);
      execl(helper.c_str(), helper.c_str(), "escape", "20", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~t_terminal_helper() {
    if (child > 0 && !ended) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  t_terminal_helper(const t_terminal_helper&) = delete;
  t_terminal_helper& operator=(const t_terminal_helper&) = delete;

  bool started() const { return child > 0 && slave >= 0; }
  int terminal() const { return slave; }

  // Reads the terminal's output until `text` has appeared.
  bool wait_for_output(const std::string& text) {
    std::string output;
    const auto deadline = steady_clock::now() + 20s;
    while (output.find(text) == std::string::npos) {
      if (steady_clock::now() > deadline) return false;
      pollfd item{master, POLLIN, 0};
      if (poll(&item, 1, 100) > 0) {
        char buffer[256];
        const ssize_t size = read(master, buffer, sizeof buffer);
        if (size > 0) output.append(buffer, size_t(size));
      }
    }
    return true;
  }

  bool type(const char* bytes) { return write(master, bytes, strlen(bytes)) == ssize_t(strlen(bytes)); }

  // The exit status once the helper has ended, or -1 when it is still running after `timeout`.
  int exit_status(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    for (;;) {
      int status;
      if (waitpid(child, &status, WNOHANG) == child) {
        ended = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (steady_clock::now() > deadline) return -1;
      std::this_thread::sleep_for(10ms);
    }
  }

private:
  int master = -1;
  int slave = -1;
  pid_t child = -1;
  bool ended = false;
};

bool same_settings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace

TEST(Escape, EscapeOnTheTerminalEndsTheWaitAndTheSettingsAreRestored) {
  t_terminal_helper helper;
  ASSERT_TRUE(helper.started());
  termios before;
  ASSERT_EQ(tcgetattr(helper.terminal(), &before), 0);
  ASSERT_TRUE(helper.wait_for_output("ready"));

  // Other keys do not count.
  ASSERT_TRUE(helper.type("a"));
  EXPECT_EQ(helper.exit_status(400ms), -1) << "a key other than Escape must not end the wait";

  ASSERT_TRUE(helper.type("\x1b"));
  EXPECT_EQ(helper.exit_status(10s), 0) << "Escape must end the wait";
  termios after;
  ASSERT_EQ(tcgetattr(helper.terminal(), &after), 0);
  EXPECT_TRUE(same_settings(before, after)) << "the terminal settings must be put back";
  EXPECT_TRUE(after.c_lflag & ICANON);
}

TEST(Escape, WithoutATerminalEscapeIsNeverDown) {
  // An Escape byte on standard input is not the terminal.
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_EQ(write(pipe_ends[1], "\x1b\x1b", 2), 2);
  const std::string helper = helper_path();
  const pid_t child = fork();
  if (child == 0) {
    setsid();  // no controlling terminal from here on
    dup2(pipe_ends[0], 0);
    execl(helper.c_str(), helper.c_str(), "escape", "1", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3) << "no terminal: the poll must time out";
}
