// The named semaphore: counts, lifetime across real processes, and the private folder on POSIX.
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

using namespace test_support;
using platform::h_semaphore;
using platform::t_wait_result;
using namespace std::chrono;

namespace {

// Starts the helper in `folder`; the caller owns the returned process.
platform::t_process start_helper(const std::string& parameters, const t_temp_folder& folder) {
  // Launch takes the folder by address, so the string needs a name that outlives the call. The
  // tests look in this same folder for the files by which the helper reports its progress.
  const std::string where = folder.path().string();
  std::string error;
  platform::t_process process = platform::launch(helper_path(), platform::launch_keep_process, &parameters,
                                                 nullptr, &where, nullptr, 0, &error);
  // ASSERT_NE cannot be used in a function that returns a value, so a failed launch is only
  // recorded here and each caller must check for null before it waits on the process.
  EXPECT_NE(process, nullptr) << error;
  return process;
}

// Each test keeps its semaphores' files in a folder of its own (the helpers inherit it).
class Semaphore : public ::testing::Test {
protected:
  // Owner-only access is a precondition of every test here: on POSIX a runtime folder with mode
  // 0750 or 0705 is refused. The members are already built when this body runs.
  Semaphore() { fs::permissions(runtime.path(), fs::perms::owner_all, fs::perm_options::replace); }

  // The order of these three members matters: the path is read from the folder, and the variable
  // from the path. Destruction runs backwards, so the variable goes before the folder it names.
  t_temp_folder runtime;
  const std::string runtime_path = runtime.path().string();
  t_environment_variable runtime_variable{"XDG_RUNTIME_DIR", runtime_path.c_str()};
};

}  // namespace

TEST_F(Semaphore, OpeningOneThatDoesNotExistFailsWithText) {
  std::string error;
  h_semaphore semaphore = h_semaphore::open_existing(unique_name("vek_absent"), &error);
  EXPECT_FALSE(semaphore);
  EXPECT_FALSE(error.empty());
}

TEST_F(Semaphore, CountStaysBetweenZeroAndItsMaximum) {
  h_semaphore semaphore = h_semaphore::create(unique_name("vek_count"), 0, 1);
  ASSERT_TRUE(semaphore);
  // A wait of 0 ms polls, so the tests use it to read whether a count is there; a successful poll
  // also takes that count.
  EXPECT_EQ(semaphore.wait(0), t_wait_result::timed_out);
  EXPECT_TRUE(semaphore.release());
  std::string error;
  EXPECT_FALSE(semaphore.release(&error)) << "a release beyond the maximum must fail";
  EXPECT_FALSE(error.empty());
  // The failed release changed nothing: exactly one count is there.
  EXPECT_EQ(semaphore.wait(0), t_wait_result::signalled);
  EXPECT_EQ(semaphore.wait(0), t_wait_result::timed_out);
}

TEST_F(Semaphore, CreatingAnExistingOneKeepsItsCountAndMaximum) {
  const std::string name = unique_name("vek_again");
  // The count starts at 1 with a maximum of 2. The wait through the second handle takes it to 0,
  // which the first handle sees; two releases bring it to 2 and the third fails. Had the second
  // create's values won, the first wait would time out.
  h_semaphore first = h_semaphore::create(name, 1, 2);
  h_semaphore second = h_semaphore::create(name, 0, 5);
  ASSERT_TRUE(first);
  ASSERT_TRUE(second);
  EXPECT_EQ(second.wait(0), t_wait_result::signalled);
  EXPECT_EQ(first.wait(0), t_wait_result::timed_out);
  EXPECT_TRUE(second.release());
  EXPECT_TRUE(second.release());
  EXPECT_FALSE(second.release()) << "the maximum is the first creator's 2";
}

TEST_F(Semaphore, InvalidCountsAreRefused) {
  struct t_row {
    uint32_t initial, maximum;
  };
  // The two rows are a maximum of zero and an initial count above the maximum.
  for (const t_row row : {t_row{0, 0}, t_row{2, 1}}) {
    std::string error;
    h_semaphore semaphore = h_semaphore::create(unique_name("vek_invalid"), row.initial, row.maximum, &error);
    EXPECT_FALSE(semaphore) << row.initial << "/" << row.maximum;
    EXPECT_FALSE(error.empty());
  }
}

TEST_F(Semaphore, VanishesWithItsLastHandle) {
  const std::string name = unique_name("vek_lifetime");
  h_semaphore creator = h_semaphore::create(name, 0, 1);
  h_semaphore opener = h_semaphore::open_existing(name);
  ASSERT_TRUE(creator);
  ASSERT_TRUE(opener);
  creator.close();
  // Opened after the creator has closed, so the name must live on through the opener alone.
  h_semaphore third = h_semaphore::open_existing(name);
  EXPECT_TRUE(third) << "a holder is left, so the semaphore is";
  opener.close();
  third.close();
  EXPECT_FALSE(h_semaphore::open_existing(name));
}

// The wait's own time-out, measured on this side: under load it may end late, never early.
TEST_F(Semaphore, WaitEndsAfterItsTimeOut) {
  h_semaphore semaphore = h_semaphore::create(unique_name("vek_timeout"), 0, 1);
  ASSERT_TRUE(semaphore);
  // The clock starts before the call, so the measured time covers the whole wait.
  const auto start = steady_clock::now();
  EXPECT_EQ(semaphore.wait(300), t_wait_result::timed_out);
  const auto waited = steady_clock::now() - start;
  EXPECT_GE(waited, 250ms) << "the clock's steps may round the 300 ms down a little, no more";
  EXPECT_LT(waited, 30s) << "a hang limit, not a time the wait is held to";
}

// A process that waits in slices takes the semaphore once it is released, however many slices it
// waited through before; the helper says when it has waited through one.
TEST_F(Semaphore, SecondProcessTakesItOnceReleasedAfterWaitingThroughASlice) {
  const std::string name = unique_name("vek_handshake");
  h_semaphore first = h_semaphore::create(name, 0, 1);
  ASSERT_TRUE(first);
  // The helper's marker files go here, apart from the runtime folder that holds the semaphore's
  // own files.
  t_temp_folder folder;
  platform::t_process second = start_helper("wait " + name, folder);
  ASSERT_NE(second, nullptr);
  // Releasing before this file appears would let the helper succeed at its first try, and the
  // later slices would go untested.
  ASSERT_TRUE(wait_for_file(folder.path() / "waited.out"));
  EXPECT_EQ(platform::wait_process(second, 0), t_wait_result::timed_out) << "it must wait while we hold";
  ASSERT_TRUE(first.release());

  // Starts at a value other than 0, so a wait that yields no exit code cannot pass for success.
  uint32_t exit_code = 99;
  EXPECT_EQ(platform::wait_process(second, process_time_limit_ms, &exit_code), t_wait_result::signalled);
  platform::close_process(second);
  EXPECT_EQ(exit_code, 0u) << "2: it could not open the semaphore; 3: it never had it";
}

TEST_F(Semaphore, HolderThatDiesHardLeavesNothingBehind) {
  const std::string name = unique_name("vek_killed");
  t_temp_folder folder;
  platform::t_process holder = start_helper("hold-die " + name, folder);
  ASSERT_NE(holder, nullptr);
  ASSERT_TRUE(wait_for_file(folder.path() / "holding.out"));
  // The temporary handle is gone after this check, which leaves the helper as the only holder.
  EXPECT_TRUE(h_semaphore::open_existing(name)) << "the holder holds it";

  fs::remove(folder.path() / "holding.out");  // the holder now kills itself
  // Starts at 0, the opposite of the handshake test, because here a non-zero code is the expected
  // result.
  uint32_t exit_code = 0;
  EXPECT_EQ(platform::wait_process(holder, process_time_limit_ms, &exit_code), t_wait_result::signalled);
  platform::close_process(holder);
  EXPECT_NE(exit_code, 0u);

  EXPECT_FALSE(h_semaphore::open_existing(name)) << "no live process holds it";
  // A fresh start gets a fresh semaphore, not the dead holder's count of 1.
  h_semaphore fresh = h_semaphore::create(name, 0, 1);
  ASSERT_TRUE(fresh);
  // Create keeps the count of a semaphore that still exists, so a surviving one would show its 1
  // here as signalled.
  EXPECT_EQ(fresh.wait(0), t_wait_result::timed_out);
}

TEST_F(Semaphore, TheMovedHandleHoldsTheSemaphoreAndAssigningOverTheLastGivesItUp) {
  const std::string name = unique_name("vek_moves");
  h_semaphore created = h_semaphore::create(name, 0, 1);
  ASSERT_TRUE(created.is_open());
  h_semaphore holder = std::move(created);
  EXPECT_FALSE(created.is_open());
  ASSERT_TRUE(holder.release());
  EXPECT_EQ(holder.wait(0), t_wait_result::signalled);
  EXPECT_TRUE(h_semaphore::open_existing(name).is_open()) << "the moved handle still holds it";
  // Assigning an empty handle must let go of the one held before, without a call to close.
  holder = h_semaphore();
  EXPECT_FALSE(holder.is_open());
  EXPECT_FALSE(h_semaphore::open_existing(name).is_open()) << "the last holder took it with it";
}
