// The chain tables that objects share: what one object changes stays its own, and large tables,
// whose messages cannot all have a bucket to themselves, find every chain.
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "probe.h"

namespace {

const t_handler_row class_rows[] = {{100, record<1>, false}, {100, record<2>, false}, {101, record<3>, false}};

class shared_probe : public probe {
public:
  explicit shared_probe(probe_log& log_) : probe(log_) { register_handlers(class_rows); }
};

std::vector<int> run(probe& object, int32_t msg) {
  object.log.ran.clear();
  object.dispatch(msg, nullptr);
  return object.log.ran;
}

TEST(SharedChains, ObjectsOfOneClassKeepTheirChangesToThemselves) {
  probe_log log_a, log_b, log_c;
  shared_probe a(log_a), b(log_b);
  ASSERT_TRUE(a.handlers.remove(100, record<1>));
  const t_handler_row extra{101, record<4>, true};
  b.register_handlers(&extra, 1);
  shared_probe c(log_c);  // made after both changed: the class's chains as registered
  EXPECT_EQ(run(a, 100), std::vector<int>{2});
  EXPECT_EQ(run(a, 101), std::vector<int>{3});
  EXPECT_EQ(run(b, 100), (std::vector<int>{1, 2}));
  EXPECT_EQ(run(b, 101), (std::vector<int>{4, 3}));
  EXPECT_EQ(run(c, 100), (std::vector<int>{1, 2}));
  EXPECT_EQ(run(c, 101), std::vector<int>{3});
}

TEST(SharedChains, EqualRowsFromAnotherArrayGiveTheSameChains) {
  probe_log log_a, log_b;
  shared_probe a(log_a);
  probe b(log_b);
  const std::vector<t_handler_row> copy(std::begin(class_rows), std::end(class_rows));
  b.register_handlers(copy.data(), static_cast<uint32_t>(copy.size()));
  for (int32_t msg : {100, 101, 102}) EXPECT_EQ(run(a, msg), run(b, msg)) << msg;
}

// Hundreds of messages spread over the number range, some with chains of two: too many for every
// one to have a bucket of its own, so some are found in their second bucket.
TEST(SharedChains, ALargeTableFindsEveryChainAndNothingElse) {
  probe_log log;
  probe object(log);
  std::vector<t_handler_row> rows;
  std::map<int32_t, std::vector<int>> expected;
  std::mt19937 random(99);  // numbers without a pattern that a multiplicative hash would spread evenly
  for (int32_t i = 0; i < 400; ++i) {
    const auto msg = static_cast<int32_t>(random());
    if (expected.count(msg) != 0) continue;
    rows.push_back({msg, i % 2 == 0 ? record<1> : record<2>, false});
    expected[msg].push_back(i % 2 == 0 ? 1 : 2);
    if (i % 5 == 0) {
      rows.push_back({msg, record<3>, true});
      expected[msg].insert(expected[msg].begin(), 3);
    }
  }
  object.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
  for (const auto& [msg, chain] : expected) {
    ASSERT_EQ(run(object, msg), chain) << msg;
    ASSERT_EQ(object.dispatch(msg + 1, nullptr), expected.count(msg + 1) ? core::res_ok : core::res_unhandled) << msg;
  }
  // The chains are the same after a change that rebuilds the table.
  ASSERT_TRUE(object.handlers.remove(rows[0].msg, rows[0].handler));
  expected[rows[0].msg].erase(expected[rows[0].msg].begin() + 1);
  for (const auto& [msg, chain] : expected) ASSERT_EQ(run(object, msg), chain) << msg;
}

}  // namespace
