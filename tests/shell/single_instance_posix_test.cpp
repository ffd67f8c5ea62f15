// A waiting second instance on POSIX starts at once when Escape is held on its terminal. (Escape
// comes from the keyboard's state on Windows, which Wine cannot hold down for a test.)
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "single_instance.h"

using namespace engine_test;

namespace {

// An engine on a pseudo-terminal of its own, which is its controlling terminal, so that a test
// can hold Escape there. The test keeps the terminal open too, without line editing, so that it
// can see how many typed bytes wait there unread: the engine's Escape poll reads them all.
class t_terminal_engine {
public:
  t_terminal_engine(const t_temp_folder& folder, const std::string& command_line) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string terminal = ptsname(master_);
    slave_ = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct termios settings;
    if (slave_ < 0 || tcgetattr(slave_, &settings) != 0) return;
    settings.c_lflag &= ~tcflag_t(ICANON);  // unread bytes count before a line ends
    if (tcsetattr(slave_, TCSANOW, &settings) != 0) return;
    const std::string where = folder.path().string();
    child_ = fork();
    if (child_ == 0) {
      setsid();
      const int fd = open(terminal.c_str(), O_RDWR);  // becomes the controlling terminal
      if (fd < 0 || chdir(where.c_str()) != 0) _exit(127);
      dup2(fd, 0), dup2(fd, 1), dup2(fd, 2);
      execl(engine_path.c_str(), engine_path.c_str(), command_line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~t_terminal_engine() {
    if (child_ > 0 && exit_status(0ms) < 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }
  t_terminal_engine(const t_terminal_engine&) = delete;
  t_terminal_engine& operator=(const t_terminal_engine&) = delete;

  bool started() const { return child_ > 0; }
  // What the engine wrote to its terminal so far.
  const std::string& output() {
    drain();
    return output_;
  }
  bool type(const std::string& bytes) { return write(master_, bytes.data(), bytes.size()) == ssize_t(bytes.size()); }
  // Whether the terminal shows text within the hang limit.
  bool shows(const std::string& text) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(process_time_limit_ms);
    while (output().find(text) == std::string::npos) {
      if (clock_type::now() >= deadline) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  // Types a key and waits, within the hang limit, until it has come in (it waits unread, or the
  // terminal echoed it) and then until the engine has read it; false when the engine ended first.
  bool type_and_see_read(char key) {
    const std::string::size_type mark = output().size();
    if (!type(std::string(1, key))) return false;
    const auto deadline = clock_type::now() + std::chrono::milliseconds(process_time_limit_ms);
    bool came = false;
    while (!came || unread() != 0) {
      came = came || unread() != 0 || output().find(key, mark) != std::string::npos;
      if (exit_status(0ms) >= 0 || clock_type::now() >= deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  // The exit status once the engine has ended, or -1 while it still runs after `timeout`.
  int exit_status(std::chrono::milliseconds timeout = std::chrono::milliseconds(process_time_limit_ms)) {
    const auto deadline = clock_type::now() + timeout;
    while (status_ < 0) {
      int status;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      } else if (clock_type::now() >= deadline) {
        return -1;
      } else {
        drain();
        std::this_thread::sleep_for(10ms);
      }
    }
    return status_;
  }

private:
  // Whatever the engine writes to its terminal must not fill it up.
  void drain() {
    char buffer[256];
    const int flags = fcntl(master_, F_GETFL);
    fcntl(master_, F_SETFL, flags | O_NONBLOCK);
    for (ssize_t got; (got = read(master_, buffer, sizeof buffer)) > 0;) output_.append(buffer, size_t(got));
    fcntl(master_, F_SETFL, flags);
  }

  // Bytes typed that nobody has read yet.
  int unread() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
  }

  int master_ = -1;
  int slave_ = -1;  // the test's own way in, never read
  pid_t child_ = -1;
  int status_ = -1;
  std::string output_;
};

TEST_F(SingleInstance, EscapeHeldOnTheWaitingInstancesTerminalLetsItStartAtOnce) {
  t_instance_folder first_folder, second_folder;
  t_engine first(first_folder, "i_runner:hold_ok");
  ASSERT_TRUE(wait_for_file(first_folder / "fixture_log.txt"));
  // Held without waiting, so that the count can be read once both instances are gone.
  platform::h_semaphore watch = platform::h_semaphore::open_existing("VEK1_CORE_SYNC");
  ASSERT_TRUE(watch);
  t_terminal_engine second(second_folder, "i_runner:ok");
  ASSERT_TRUE(second.started());
  // The terminal gives CR LF. Once it is said the second is in its wait.
  const std::string said = waiting_text + "\r\n";
  ASSERT_TRUE(second.shows(said)) << second.output();
  ASSERT_FALSE(second_folder.has("build.txt")) << "the second must wait while the first runs";

  // A key other than Escape does nothing: once the engine has read one, it goes on polling and
  // reads the next.
  ASSERT_TRUE(second.type_and_see_read('q')) << "a key other than Escape must be read in the wait";
  ASSERT_TRUE(second.type_and_see_read('z')) << "a key other than Escape must not end the wait";
  ASSERT_FALSE(second_folder.has("build.txt"));

  // Escape, not the first's end, lets the second go: the first runs until the test ends it.
  ASSERT_TRUE(second.type("\x1b"));
  EXPECT_EQ(second.exit_status(), 0);
  EXPECT_EQ(first.exit_status(0ms), -1) << "the first still runs";
  // Said once, although the wait went on for several slices.
  const std::string& output = second.output();
  EXPECT_EQ(output.find(said), output.rfind(said)) << output;

  // Both end normally and each releases: the release beyond the maximum of one changes nothing.
  first_folder.go();
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_EQ(watch.wait(0), platform::t_wait_result::signalled);
  EXPECT_EQ(watch.wait(0), platform::t_wait_result::timed_out);
}

}  // namespace
