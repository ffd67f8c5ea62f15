// The counter module in a real object manager: the test host loads the built module as the
// engine would, and the test drives its objects through messages and the service table.
#include <cstdint>

#include <gtest/gtest.h>

#include "host/h_host.h"

namespace {

constexpr int32_t msg_counter_read = 100;  // the counter module's own message

uint32_t count_of(h_object* counter) {
  uint32_t count = 0;
  EXPECT_EQ(counter->dispatch(msg_counter_read, &count), core::res_ok);
  return count;
}

TEST(Counter, CountsItsRunsAndGetsTheCountBackFromASavedProgram) {
  h_host host = h_host::over_files({COUNTER_MODULE});
  h_object* counter = host.create("i_counter:laps");
  ASSERT_NE(counter, nullptr);
  host.run(counter);
  host.run(counter);
  EXPECT_EQ(count_of(counter), 2u);

  ASSERT_EQ(host.save("laps.prca"), core::res_ok);
  host.destroy_all();
  EXPECT_EQ(host.find("i_counter:laps"), nullptr);
  ASSERT_EQ(host.load("laps.prca"), core::res_ok);
  h_object* restored = host.find("i_counter:laps");
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(count_of(restored), 2u);
}

TEST(Counter, ANewBuildTakesOverTheCountersWithTheirCounts) {
  h_host host = h_host::over_files({COUNTER_MODULE});
  h_object* counter = host.create("i_counter:laps");
  ASSERT_NE(counter, nullptr);
  host.run(counter);

  h_msg_reload request("counter");
  ASSERT_EQ(host.reload(request, COUNTER_MODULE_V2), core::res_ok) << request.reason;
  EXPECT_EQ(request.with_state, 1u);
  EXPECT_TRUE(request.refused.empty());
  h_object* reloaded = host.find("i_counter:laps");
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(count_of(reloaded), 1u);
  host.run(reloaded);
  EXPECT_EQ(count_of(reloaded), 3u);  // the second build adds 2 a run
}

}  // namespace
