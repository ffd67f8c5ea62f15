// POSIX only: a process given up before it ended (a closed handle, a launch without one) is
// reaped at a later launch or close, so no zombie stays behind, while a process whose handle is
// still held is left for its owner to wait for.
#include "platform/platform.h"
#include "support.h"

#include <fstream>
#include <sys/types.h>
#include <thread>

#include <gtest/gtest.h>

using namespace test_support;
using platform::t_wait_result;

namespace {

// The state letter of /proc/PID/stat ('Z' for a zombie), or 0 when there is no such process.
char state_of(int32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(in, stat);
  const size_t name_end = stat.rfind(')');  // the program name may hold anything, even ")"
  return name_end == std::string::npos || name_end + 2 >= stat.size() ? 0 : stat[name_end + 2];
}

// Waits until the process has ended without being reaped; false after the time limit.
bool becomes_zombie(int32_t pid) {
  for (int slice = 0; slice < 6000; ++slice) {
    if (state_of(pid) == 'Z') return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

platform::t_process start(const std::string& parameters, uint32_t flags = platform::launch_keep_process) {
  std::string error;
  platform::t_process process =
      platform::launch(helper_path(), flags, &parameters, nullptr, nullptr, nullptr, 1, &error);
  EXPECT_TRUE(process != nullptr || flags == 0) << error;
  return process;
}

}  // namespace

TEST(LaunchReaping, AHandleClosedWhileItsProcessRanLeavesNoZombie) {
  // What reaps the given-up process: the next launch, or the next close of any handle.
  const std::vector<std::string> triggers = {"launch", "close"};
  for (const std::string& trigger : triggers) {
    t_temp_folder folder;
    platform::t_process other = start("sleep-exit 0 0");
    platform::t_process given_up = start("exit-when \"" + (folder / "end") + "\" 0");
    ASSERT_NE(given_up, nullptr);
    const int32_t pid = platform::process_id(given_up);
    ASSERT_GT(pid, 0);
    platform::close_process(given_up);
    const char state = state_of(pid);
    EXPECT_TRUE(state != 0 && state != 'Z') << "closing must not stop it";
    folder.write("end", "");
    ASSERT_TRUE(becomes_zombie(pid)) << trigger;

    if (trigger == "launch") {
      start("sleep-exit 0 0", 0);
    }
    EXPECT_EQ(platform::wait_process(other, process_time_limit_ms), t_wait_result::signalled);
    platform::close_process(other);
    EXPECT_EQ(state_of(pid), 0) << "after a " << trigger;
  }
}

TEST(LaunchReaping, AClosedHandleOfAnEndedProcessReapsItAtOnce) {
  platform::t_process process = start("sleep-exit 0 0");
  ASSERT_NE(process, nullptr);
  const int32_t pid = platform::process_id(process);
  ASSERT_TRUE(becomes_zombie(pid));
  platform::close_process(process);
  EXPECT_EQ(state_of(pid), 0);
}

// The held process has ended before the others are reaped: a reaper of any ended child would take
// it with them.
TEST(LaunchReaping, AProcessWithAHeldHandleIsLeftForItsOwner) {
  platform::t_process held = start("sleep-exit 0 7");
  ASSERT_NE(held, nullptr);
  const int32_t pid = platform::process_id(held);
  ASSERT_TRUE(becomes_zombie(pid));
  // Launches and closes reap given-up processes meanwhile; none of them may take the held one.
  for (int i = 0; i < 3; ++i) platform::close_process(start("sleep-exit 0 0"));
  start("sleep-exit 0 0", 0);
  platform::close_process(start("sleep-exit 0 0"));
  EXPECT_EQ(state_of(pid), 'Z') << "reaped by someone other than its owner";
  uint32_t exit_code = 0;
  EXPECT_EQ(platform::wait_process(held, process_time_limit_ms, &exit_code), t_wait_result::signalled);
  EXPECT_EQ(exit_code, 7u);
  platform::close_process(held);
}
