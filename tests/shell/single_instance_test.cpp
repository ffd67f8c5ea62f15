// One engine at a time, with real processes: a second instance waits for the first, starts once it
// has ended normally, and keeps waiting after a fatal end. The second is traced, and its waiting
// line shows that it is in its wait before the test looks at what it has not done.
// An engine has started once its "build.txt" is there: the manager writes it first of all.
#include "single_instance.h"

using namespace engine_test;

namespace {

TEST_F(SingleInstance, SecondWaitsWhileTheFirstRunsAndStartsAfterItsNormalEnd) {
  t_instance_folder first_folder, second_folder;
  t_engine first(first_folder, "i_runner:hold_ok");
  ASSERT_TRUE(wait_for_file(first_folder / "fixture_log.txt")) << "the first instance must be running";
  t_traced_engine second(second_folder, "i_runner:ok");
  ASSERT_TRUE(second.waits()) << second_folder.read("errors.txt");
  EXPECT_FALSE(second_folder.has("build.txt")) << "the second must wait while the first runs";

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
  t_traced_engine second(second_folder, "i_runner:hold_ok");
  ASSERT_TRUE(second.waits()) << second_folder.read("errors.txt");
  ASSERT_FALSE(second_folder.has("build.txt"));

  first_folder.go();
  EXPECT_EQ(first.exit_status(), 1);
  EXPECT_TRUE(first_folder.has("last_bug.txt"));

  // The second's own handle keeps the semaphore, with no count on it: a release from outside is
  // taken, and only it lets the second go on. A count that the fatal end had given would make the
  // release fail (the maximum is one), or be taken first and leave the test's count behind.
  platform::h_semaphore semaphore = platform::h_semaphore::open_existing("VEK1_CORE_SYNC");
  ASSERT_TRUE(semaphore) << "the waiting instance must still hold the semaphore";
  EXPECT_TRUE(semaphore.release()) << "a fatal end does not signal the next instance";
  ASSERT_TRUE(wait_for_file(second_folder / "fixture_log.txt")) << "the release lets the second go on";
  EXPECT_EQ(semaphore.wait(0), platform::t_wait_result::timed_out) << "a fatal end does not signal the next instance";
  second_folder.go();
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
