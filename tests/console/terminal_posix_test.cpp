// The console at a terminal (POSIX): the engine on a pseudo-terminal greets, prompts, answers,
// and ends cleanly on quit and on the end of input.
#include <chrono>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console_fixture.h"
#include "support/wait_for_file.h"

using namespace console_test;

namespace {

// An engine whose standard streams are the far side of a pseudo-terminal.
class t_terminal_engine {
public:
  explicit t_terminal_engine(const t_fixture_folder& folder) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    const std::string far_side = ptsname(master_);
    const std::string where = folder.path().string();
    std::string program = engine_path;
    char* argv[] = {program.data(), nullptr};
    child_ = fork();
    if (child_ == 0) {
      // A session of its own, so that the terminal becomes its controlling terminal.
      setsid();
      const int terminal = open(far_side.c_str(), O_RDWR);
      if (terminal < 0 || dup2(terminal, 0) < 0 || dup2(terminal, 1) < 0 || dup2(terminal, 2) < 0 ||
          chdir(where.c_str()) != 0)
        _exit(127);
      execv(argv[0], argv);
      _exit(127);
    }
  }
  ~t_terminal_engine() {
    if (child_ > 0 && status_ < 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  t_terminal_engine(const t_terminal_engine&) = delete;
  t_terminal_engine& operator=(const t_terminal_engine&) = delete;

  bool started() const { return master_ >= 0 && child_ > 0; }

  void type(const std::string& text) { ASSERT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size())); }

  // Reads what the terminal shows until it holds `wanted` after everything read before; false
  // after the time-out.
  bool shows(const std::string& wanted, std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (seen_.find(wanted, checked_) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) continue;
      char buffer[512];
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return false;  // the engine has gone and closed its side
      seen_.append(buffer, static_cast<std::size_t>(got));
    }
    checked_ = seen_.find(wanted, checked_) + wanted.size();
    return true;
  }
  const std::string& seen() const { return seen_; }

  // The exit status once the engine has ended, or -1 after a minute.
  int exit_status() {
    for (int i = 0; i < 6000 && status_ < 0; ++i) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
      else usleep(10000);
      char drain[512];
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 0) > 0 && read(master_, drain, sizeof drain) <= 0) continue;
    }
    return status_;
  }

private:
  int master_ = -1;
  pid_t child_ = -1;
  int status_ = -1;
  std::string seen_;
  std::string::size_type checked_ = 0;
};

using ConsoleTerminal = ConsoleTest;

TEST_F(ConsoleTerminal, GreetsPromptsAnswersAndEndsOnQuit) {
  t_terminal_engine engine(folder);
  ASSERT_TRUE(engine.started());
  EXPECT_TRUE(engine.shows("Type help for the commands")) << engine.seen();
  EXPECT_TRUE(engine.shows("> ")) << engine.seen();
  engine.type("groups\n");
  EXPECT_TRUE(engine.shows("all\r\n> ")) << engine.seen();
  engine.type("quit\n");
  EXPECT_EQ(engine.exit_status(), 0) << engine.seen();
}

TEST_F(ConsoleTerminal, EndOfInputAtThePromptEndsTheSession) {
  t_terminal_engine engine(folder);
  ASSERT_TRUE(engine.started());
  EXPECT_TRUE(engine.shows("> ")) << engine.seen();
  engine.type("\x04");  // the terminal's end-of-file character at the start of a line
  EXPECT_EQ(engine.exit_status(), 0) << engine.seen();
}

// Escape or Ctrl+C at the terminal ends the wait for a dot that would draw for ever: dot is
// ended, the answer says so, and the console (which Ctrl+C does not end) takes the next command.
TEST_F(ConsoleTerminal, EscapeOrCtrlCEndsTheWaitForDot) {
  t_temp_folder fake;
  const fs::path pid = fake.path() / "dot.pid";
  fake.write("dot", "#!/bin/sh\necho $$ > \"" + pid.string() + "\"\nexec sleep 600\n");
  fs::permissions(fake.path() / "dot", fs::perms::owner_all);
  t_environment_variable path{"PATH", (fake.path().string() + ":/usr/bin:/bin").c_str()};
  t_environment_variable limit{"VEK1_DOT_SECONDS", "600"};
  for (const char* key : {"\x1b", "\x03"}) {
    std::error_code ignored;
    fs::remove(pid, ignored);
    t_terminal_engine engine(folder);
    ASSERT_TRUE(engine.started());
    EXPECT_TRUE(engine.shows("> ")) << engine.seen();
    engine.type("graph all never.svg\n");
    ASSERT_TRUE(wait_for_file(pid)) << engine.seen();
    engine.type(key);
    EXPECT_TRUE(engine.shows("error: cannot draw never.svg: the wait for dot was ended at the terminal, and dot with it"))
        << engine.seen();
    engine.type("groups\n");
    EXPECT_TRUE(engine.shows("all\r\n> ")) << engine.seen();
    engine.type("quit\n");
    EXPECT_EQ(engine.exit_status(), 0) << engine.seen();
  }
}

}  // namespace
