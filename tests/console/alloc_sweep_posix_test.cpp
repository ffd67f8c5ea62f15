// The console under a failing allocation: a scripted session with unknown commands, usage errors
// and real work runs once for every allocation it makes, with that one allocation failing. Each
// run must end the session normally, every line answered: a failure is one "error:" line and the
// session goes on. Each run is a child process of a host that has the console and the demo
// modules loaded already, so that only the session's own allocations are counted.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "host/h_host.h"
#include "support/child_posix.h"
#include "support/failing_alloc.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char* const script =
    "help\n"
    "frob the knob\n"
    "create\n"
    "create \"i_reactor:open\n"
    "create i_reactor:a, fleet\n"
    "members fleet\n"
    "deps i_crawler:b\n"
    "deps i_nothing:x\n"
    "links i_crawler:b\n"
    "unresolved\n"
    "remove i_reactor:a fleet\n"
    "join i_reactor:a\n"
    "send i_reactor:a three\n"
    "send i_reactor:a 18\n"
    "graph fleet\n"
    "save kept.prca\n"
    "load kept.prca\n"
    "groups\n"
    "create i_reactor:last\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ConsoleAllocSweep : public ::testing::Test {
protected:
  test_support::t_temp_folder folder;
  std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Runs the session in a child with allocation n failing (0: none); its exit status, its
  // answers, and whether the failure happened.
  int session(h_host& host, h_object* console, uint64_t n, std::string& answers, bool& fired) {
    const fs::path in = folder.path() / "script.txt";
    const fs::path out = folder.path() / "answers.txt";
    const fs::path mark = folder.path() / "fired";
    fs::remove(out);
    fs::remove(mark);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      const int input = open(in.c_str(), O_RDONLY);
      const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (input < 0 || output < 0 || dup2(input, 0) < 0 || dup2(output, 1) < 0 || chdir(folder.path().c_str()) != 0)
        _exit(90);
      if (n > 0) failing_alloc::arm(n);
      host.run(console);
      const bool happened = n > 0 && failing_alloc::fired();
      failing_alloc::disarm();
      std::fflush(stdout);
      if (happened) close(open(mark.c_str(), O_WRONLY | O_CREAT, 0644));
      _exit(0);
    }
    const int status = test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(60));
    answers = read(out);
    fired = fs::exists(mark);
    return status;
  }
};

TEST_F(ConsoleAllocSweep, EveryFailedAllocationIsAnsweredAndTheSessionGoesOn) {
  {
    std::ofstream(folder.path() / "script.txt", std::ios::binary) << script;
  }
  h_host host = h_host::over_files({VEK_CONSOLE_MODULE, VEK_DEMO_POWER_MODULE, VEK_DEMO_CRAWLER_MODULE});
  h_object* console = host.create("i_editmode:editmode");
  ASSERT_NE(console, nullptr);

  std::string baseline;
  bool fired = false;
  ASSERT_EQ(session(host, console, 0, baseline, fired), 0);
  const std::vector<std::string> expected = lines_of(baseline);
  ASSERT_EQ(expected.back(), "i_reactor:last") << baseline;
  const std::set<std::string> known(expected.begin(), expected.end());

  uint64_t answered_with_bad_alloc = 0;
  for (uint64_t n = 1;; ++n) {
    std::string answers;
    const int status = session(host, console, n, answers, fired);
    ASSERT_EQ(status, 0) << "allocation " << n << " ended the engine; answers so far:\n" << answers;
    if (!fired) break;  // the session makes fewer allocations: the sweep is through
    const std::vector<std::string> got = lines_of(answers);
    ASSERT_FALSE(got.empty()) << "allocation " << n;
    // The last line is answered, or is the failure's own answer.
    EXPECT_TRUE(got.back() == "i_reactor:last" || got.back().rfind("error: ", 0) == 0)
        << "allocation " << n << ":\n" << answers;
    // No part of a line runs as a line of its own (what a failure leaves undone may change later
    // answers, but never makes a command out of a line's rest).
    for (const auto& line : got) {
      if (line.find("unknown command") != std::string::npos) {
        EXPECT_EQ(known.count(line), 1u) << "allocation " << n << ": " << line;
      }
    }
    if (answers.find("error: std::bad_alloc\n") != std::string::npos) ++answered_with_bad_alloc;
  }
  EXPECT_GT(answered_with_bad_alloc, 0u) << "no failure reached the console: the sweep proves nothing";
}

}  // namespace
