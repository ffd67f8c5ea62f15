// One engine at a time, with real processes: a second instance waits for the first, starts once it
// has ended normally, and keeps waiting after a fatal end. The sleeps give a second instance time
// to reach its wait, which no file shows (the message it writes goes only to a terminal; the
// POSIX tests wait for it there).
// An engine has started once its "build.txt" is there: the manager writes it first of all.
#include "single_instance.h"

using namespace engine_test;

namespace {

TEST_F(SingleInstance, SecondWaitsWhileTheFirstRunsAndStartsAfterItsNormalEnd) {
  t_instance_folder first_folder, second_folder;
  t_engine first(first_folder, "i_runner:hold_ok");
  ASSERT_TRUE(wait_for_file(first_folder / "fixture_log.txt")) << "the first instance must be running";
  t_engine second(second_folder, "i_runner:ok");
  std::this_thread::sleep_for(settle);
  EXPECT_FALSE(second_folder.has("build.txt")) << "the second must wait while the first runs";
  EXPECT_EQ(second.exit_status(0ms), -1);

  // Nothing but the first's end lets the second go: no release from outside, no key.
  first_folder.go();
  EXPECT_EQ(first.exit_status(), 0);
  EXPECT_EQ(second.exit_status(), 0);
  EXPECT_TRUE(second_folder.has("build.txt"));
  EXPECT_EQ(second_folder.log_of("run"), std::vector<std::string>{"run alpha i_runner:ok"});
}

TEST_F(SingleInstance, AfterAFatalEndAWaitingSecondKeepsWaiting) {
  t_instance_folder first_folder, second_folder;
  t_engine first(first_folder, "i_runner:hold_sync");
  ASSERT_TRUE(wait_for_file(first_folder / "fixture_log.txt"));
  t_engine second(second_folder, "i_runner:ok");
  std::this_thread::sleep_for(settle);
  ASSERT_FALSE(second_folder.has("build.txt"));

  first_folder.go();
  EXPECT_EQ(first.exit_status(), 1);
  EXPECT_TRUE(first_folder.has("last_bug.txt"));
  std::this_thread::sleep_for(3 * wait_slice);
  EXPECT_FALSE(second_folder.has("build.txt")) << "a fatal end does not signal the next instance";
  EXPECT_EQ(second.exit_status(0ms), -1);

  // The second's own handle keeps the semaphore; a release from outside lets it go on.
  platform::h_semaphore semaphore = platform::h_semaphore::open_existing("VEK1_CORE_SYNC");
  ASSERT_TRUE(semaphore) << "the waiting instance must still hold the semaphore";
  EXPECT_TRUE(semaphore.release());
  EXPECT_EQ(second.exit_status(), 0);
}

TEST_F(SingleInstance, AfterAFatalEndAnInstanceStartedLaterStartsAtOnce) {
  t_instance_folder first_folder, later_folder;
  {
    t_engine first(first_folder, "i_runner:sync");
    EXPECT_EQ(first.exit_status(), 1);
  }
  EXPECT_FALSE(platform::h_semaphore::open_existing("VEK1_CORE_SYNC"))
      << "the semaphore must go with the last process that held it";
  t_engine later(later_folder, "i_runner:ok");
  EXPECT_EQ(later.exit_status(), 0);
}

}  // namespace
