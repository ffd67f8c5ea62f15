// The console on a non-blocking standard input (POSIX): a pipe that another program set
// O_NONBLOCK and feeds slowly. Input not ready yet is waited for, not taken for the end, and the
// wait does not spin: the time checked is the processor time that the engine takes while its
// input is not ready, from its first answer on (its start, slow under the address sanitizer,
// is not counted), against the time the input keeps it waiting.
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "console_fixture.h"
#include "support/child_posix.h"

using namespace console_test;

namespace {

// The processor time that a running process has taken so far.
std::chrono::microseconds processor_time(pid_t process) {
  std::ifstream in("/proc/" + std::to_string(process) + "/stat");
  std::string stat;
  std::getline(in, stat);
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));  // the name may hold anything
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int skipped = 3; skipped <= 13; ++skipped) fields >> field;  // up to the 14th and 15th
  fields >> user >> system;
  return std::chrono::microseconds((user + system) * 1000000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

// No SIGPIPE for the test when the engine has gone before its input is written: the write fails.
class t_no_sigpipe {
public:
  t_no_sigpipe() : saved_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~t_no_sigpipe() { std::signal(SIGPIPE, saved_); }
  t_no_sigpipe(const t_no_sigpipe&) = delete;
  t_no_sigpipe& operator=(const t_no_sigpipe&) = delete;

private:
  void (*saved_)(int);
};

using ConsoleNonBlocking = ConsoleTest;

TEST_F(ConsoleNonBlocking, SlowInputIsWaitedForWithoutSpinning) {
  // A line cut in two, then a command at a time; the engine waits before each piece.
  const std::vector<std::string> pieces = {"gro", "ups\n", "create i_reactor:a\n", "run i_reactor:a\n",
                                           "members all\n"};
  const auto pause = std::chrono::milliseconds(400);
  const auto waited = pause * static_cast<int>(pieces.size() - 2);  // after the first answer

  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(fcntl(input[0], F_SETFL, fcntl(input[0], F_GETFL) | O_NONBLOCK), 0);
  const std::string output_file = folder / "output.txt";
  const std::string error_file = folder / "errors.txt";
  const std::string where = folder.path().string();
  std::string program = engine_path;
  char* argv[] = {program.data(), nullptr};
  const pid_t child = fork();
  if (child == 0) {
    // Only calls that are safe after fork, and no return into the test.
    const int out = open(output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || dup2(input[0], 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
        close(input[0]) != 0 || close(input[1]) != 0 || chdir(where.c_str()) != 0)
      _exit(127);
    execv(argv[0], argv);
    _exit(127);
  }
  close(input[0]);
  if (child < 0) close(input[1]);
  ASSERT_GT(child, 0);
  std::chrono::microseconds used{0};
  {
    t_no_sigpipe writes_may_fail;
    std::chrono::microseconds before{0};
    for (size_t i = 0; i < pieces.size(); ++i) {
      if (i == 2) {
        // The answer to the first whole line: the engine has started and waits for more.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(process_time_limit_ms);
        while (folder.read("output.txt").empty() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        before = processor_time(child);
      }
      std::this_thread::sleep_for(pause);
      if (write(input[1], pieces[i].data(), pieces[i].size()) != static_cast<ssize_t>(pieces[i].size())) break;
    }
    used = processor_time(child) - before;
    close(input[1]);
  }
  const int status = test_support::wait_for_child(
      child, std::chrono::steady_clock::now() + std::chrono::milliseconds(process_time_limit_ms));

  EXPECT_EQ(status, 0) << folder.read("errors.txt");
  EXPECT_EQ(folder.read("output.txt"),
            "all\n"
            "i_reactor:a\n"
            "i_reactor:a: output 2\nok\n"
            "i_editmode:editmode\ni_reactor:a\n");
  // A wait that spins takes the processor for about the whole time the input is not ready.
  EXPECT_LT(used, waited / 2) << "processor time " << used.count() << " us while the input was "
                              << std::chrono::microseconds(waited).count() << " us not ready";
}

}  // namespace
