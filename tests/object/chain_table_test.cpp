// The chain tables that objects share: what one object changes stays its own, and large tables,
// whose messages cannot all have a bucket to themselves, find every chain; rows registered in one
// call give the chains that registering them one by one gives.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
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

// ---- large tables of every shape of numbers --------------------------------------------------

std::vector<std::pair<int32_t, t_handler>> slots_of(const h_object& object) {
  std::vector<std::pair<int32_t, t_handler>> slots;
  for (uint32_t i = 0; i < object.handlers.size(); ++i)
    slots.emplace_back(object.handlers.message_at(i), object.handlers.handler_at(i));
  return slots;
}

// Numbers a multiplicative hash meets in every shape: random, consecutive, strided by a power of
// two (which share their low bits), and negative.
struct number_shape {
  std::string name;
  int32_t (*number)(uint32_t index, std::mt19937& random);
  uint32_t count;
};
void PrintTo(const number_shape& shape, std::ostream* out) { *out << shape.name; }

// Numbers whose region buckets, by every multiplier that a table of 129 to 256 messages in its
// own region tries, fall into its first eighth: so many more than that eighth holds that some
// are in no bucket and are found by the search of the slots.
const int32_t crafted[] = {
    12401827, 20801797, 24763753, 55211381, 57033229, 65433199, 69395155, 84542210, 99842783,
    139585224, 184216626, 215240241, 259871643, 457751487, 516966740, 593374755, 601340583,
    603596573, 625041126, 638582144, 648227975, 662282687, 683213546, 703270989, 703846976,
    713661174, 724072786, 734294604, 746656530, 748478378, 768704188, 777104158, 778926006,
    785069986, 798035017, 811513742, 813335590, 818668447, 821735560, 833969020, 849116075,
    850503185, 861478001, 884101646, 890245626, 892501616, 894323464, 896463572, 906109403,
    926911200, 928733048, 934877028, 941094974, 950740805, 966653641, 971542602, 973364450,
    991600045, 1003812078, 1013106891, 1026585616, 1036807434, 1131571462, 1151628905, 1186614476,
    1253043291, 1358218931, 1460149337, 1466293317, 1468115165, 1496740945, 1498562793, 1502958891,
    1504780739, 1519364590, 1541372347, 1543194195, 1574970808, 1582936636, 1595772605, 1603738433,
    1605994423, 1612138403, 1619602210, 1626322177, 1627438976, 1640404007, 1642225855, 1648369835,
    1648803977, 1650625825, 1656769805, 1660731761, 1672070378, 1691755376, 1711812819, 1713634667,
    1730921830, 1732743678, 1734999668, 1736116467, 1748478393, 1750300241, 1756444221, 1765447296,
    1780747869, 1787467836, 1806576847, 1832099238, 1859479753, 1865697699, 1896145327, 1906251263,
    1908507253, 1915897094, 1953138655, 2015504741, 2096727751, -2109037192, -2072371618,
};

const number_shape shapes[] = {
    {"Random70", [](uint32_t, std::mt19937& r) { return static_cast<int32_t>(r()); }, 70},
    {"Random5000", [](uint32_t, std::mt19937& r) { return static_cast<int32_t>(r()); }, 5000},
    {"Consecutive3000", [](uint32_t i, std::mt19937&) { return static_cast<int32_t>(1000 + i); }, 3000},
    {"StridedBy4096", [](uint32_t i, std::mt19937&) { return static_cast<int32_t>(i << 12); }, 3000},
    {"StridedBy65536", [](uint32_t i, std::mt19937&) { return static_cast<int32_t>(i << 16); }, 30000},
    {"CraftedAgainstTheHash",
     [](uint32_t i, std::mt19937& r) { return i < std::size(crafted) ? crafted[i] : static_cast<int32_t>(r()); }, 250},
    {"Negative2000", [](uint32_t i, std::mt19937&) { return -1 - static_cast<int32_t>(i * 7); }, 2000},
};

// The base table's messages and msg_destroy, which dispatch sets apart.
bool taken(int32_t msg) {
  return msg == msg_destroy || msg == msg_link || msg == msg_save || msg == msg_add_ref || msg == msg_release ||
         msg == msg_set_tag;
}

class SpreadTables : public ::testing::TestWithParam<number_shape> {};

// One call registers every row, in shuffled order, some messages with a chain of two (one of them
// in front); every chain is found as registered, neighbours without rows answer unhandled, and a
// removal and a later row keep the rest.
TEST_P(SpreadTables, FindEveryChainAndNothingElse) {
  const number_shape& shape = GetParam();
  std::mt19937 random(7);
  std::map<int32_t, std::vector<int>> expected;
  std::vector<t_handler_row> rows;
  for (uint32_t i = 0; rows.size() < shape.count; ++i) {
    const int32_t msg = shape.number(i, random);
    if (taken(msg) || expected.count(msg) != 0) continue;
    rows.push_back({msg, record<1>, false});
    expected[msg].push_back(1);
    if (i % 7 == 0) {
      rows.push_back({msg, record<2>, true});
      expected[msg].insert(expected[msg].begin(), 2);
    }
  }
  // A message's two rows go to opposite ends of its chain, so their order does not matter.
  std::shuffle(rows.begin(), rows.end(), random);
  probe_log log;
  probe object(log);
  object.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
  const auto check = [&] {
    for (const auto& [msg, chain] : expected) {
      ASSERT_EQ(run(object, msg), chain) << msg;
      const int32_t next = msg + 1;
      if (expected.count(next) == 0 && !taken(next)) {
        ASSERT_EQ(object.dispatch(next, nullptr), core::res_unhandled) << next;
      }
    }
  };
  check();
  const int32_t gone = rows.front().msg;
  ASSERT_TRUE(object.handlers.remove(gone, record<1>));
  expected[gone].erase(std::find(expected[gone].begin(), expected[gone].end(), 1));
  if (expected[gone].empty()) expected.erase(gone);
  const t_handler_row late{gone, record<3>, false};
  object.register_handlers(&late, 1);
  expected[gone].push_back(3);
  check();
}

INSTANTIATE_TEST_SUITE_P(Shapes, SpreadTables, ::testing::ValuesIn(shapes),
                         [](const ::testing::TestParamInfo<number_shape>& info) { return info.param.name; });

// Rows of few messages, in front and behind, registered in one call onto chains that already
// exist, give the same slots as the same rows registered one at a time.
TEST(SharedChains, RowsInOneCallGiveTheChainsOfRowsOneByOne) {
  const t_handler by_id[] = {record<1>, record<2>, record<3>, record<4>};
  std::mt19937 random(5);
  for (int round = 0; round < 50; ++round) {
    std::vector<t_handler_row> rows;
    const auto size = static_cast<size_t>(random() % 40 + 1);
    for (size_t i = 0; i < size; ++i)
      rows.push_back({static_cast<int32_t>(random() % 6) + 17, by_id[random() % 4], random() % 2 == 0});
    probe_log log_a, log_b;
    shared_probe batch(log_a), single(log_b);
    batch.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
    for (const t_handler_row& row : rows) single.register_handlers(&row, 1);
    ASSERT_EQ(slots_of(batch), slots_of(single)) << "round " << round;
  }
}

}  // namespace
