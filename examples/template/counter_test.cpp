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

}  // namespace
