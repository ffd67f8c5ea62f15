// Changing an object's handlers when an allocation fails: at every allocation that a change
// makes, one after the other, the failure passes through as std::bad_alloc, the object dispatches
// exactly as before and nothing that the change took is kept. Records give back what they took.
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/failing_alloc.h"
#include "object/h_msg.h"
#include "probe.h"

namespace {

// Message numbers of their own for every run of a change, so that no table the registry of
// shared tables kept from an earlier run (of this test or a repeated one) spares an allocation.
int32_t fresh_numbers() {
  static int32_t next = 1000;
  next += 1000;
  return next;
}

// Every slot of the chains and what dispatch does with every message a change may touch.
struct t_state {
  std::vector<std::pair<int32_t, t_handler>> slots;
  std::vector<std::pair<core::t_result, std::vector<int>>> dispatched;
  bool operator==(const t_state&) const = default;
  friend void PrintTo(const t_state& state, std::ostream* out) {
    *out << state.slots.size() << " slots:";
    for (const auto& [msg, handler] : state.slots) *out << ' ' << msg << '/' << reinterpret_cast<const void*>(handler);
    *out << "; dispatched:";
    for (const auto& [result, ran] : state.dispatched) {
      *out << ' ' << result << '[';
      for (int id : ran) *out << id;
      *out << ']';
    }
  }
};

t_state state_of(probe& object, int32_t base) {
  t_state state;
  for (uint32_t i = 0; i < object.handlers.size(); ++i)
    state.slots.emplace_back(object.handlers.message_at(i), object.handlers.handler_at(i));
  std::vector<int32_t> numbers = {msg_add_ref, msg_release, msg_set_tag, 77};
  for (int32_t i = 0; i < 8; ++i) numbers.push_back(base + i);
  for (int32_t i = 0; i < 40; ++i) numbers.push_back(base + 100 + i * 613);
  for (int32_t msg : numbers) {
    object.log.ran.clear();
    const core::t_result result = object.dispatch(msg, nullptr);
    state.dispatched.emplace_back(result, object.log.ran);
  }
  object.log.ran.clear();
  return state;
}

std::vector<t_handler_row> class_rows(int32_t base) {
  return {{base, record<1>, false},     {base + 1, record<2>, false}, {base, record<3>, true},
          {msg_add_ref, record<4>, true}, {base + 2, record<1>, false}, {base + 1, record<4>, false}};
}

// More slots than any shared table holds, and more messages than the first buckets.
std::vector<t_handler_row> large_rows(int32_t base) {
  std::vector<t_handler_row> rows;
  for (int32_t i = 0; i < 300; ++i) rows.push_back({base + 100 + i * 613, i % 3 == 0 ? record<1> : record<2>, i % 2 == 0});
  return rows;
}

void add(probe& object, const std::vector<t_handler_row>& rows) {
  object.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
}

// A table of the object's own: a class table with one handler removed again.
void own_table(probe& object, int32_t base) {
  add(object, class_rows(base));
  ASSERT_TRUE(object.handlers.remove(base + 1, record<4>));
}

// The handler that changes its own object's chains while its chain runs.
const std::vector<t_handler_row>* rows_while_running = nullptr;
core::t_result add_while_running(h_object* self, void*) {
  if (rows_while_running != nullptr) add(*static_cast<probe*>(self), *rows_while_running);
  return core::res_ok;
}

using t_rows = std::vector<t_handler_row>;

// A change of an object's chains, with the rows it registers made beforehand so that every
// allocation it makes is one of the object model's.
struct t_change {
  const char* name;
  void (*prepare)(probe& object, int32_t base);
  t_rows (*rows)(int32_t base);
  void (*change)(probe& object, int32_t base, const t_rows& rows);
};
void PrintTo(const t_change& change, std::ostream* out) { *out << change.name; }

void nothing(probe&, int32_t) {}
t_rows no_rows(int32_t) { return {}; }
void add_rows(probe& object, int32_t, const t_rows& rows) { add(object, rows); }

const t_change changes[] = {
    {"ClassTableOntoTheBaseTable", nothing, class_rows, add_rows},
    {"RowsOntoATableOfItsOwn", own_table, [](int32_t base) { return t_rows{{base + 3, record<2>, false}, {base, record<4>, true}}; },
     add_rows},
    {"LargeTable", nothing, large_rows, add_rows},
    {"RowsOntoALargeTable", [](probe& object, int32_t base) { add(object, large_rows(base)); }, class_rows, add_rows},
    {"RemovalFromASharedTable", [](probe& object, int32_t base) { add(object, class_rows(base)); }, no_rows,
     [](probe& object, int32_t base, const t_rows&) { ASSERT_TRUE(object.handlers.remove(base, record<3>)); }},
    {"RemovalFromATableOfItsOwn", own_table, no_rows,
     [](probe& object, int32_t base, const t_rows&) { ASSERT_TRUE(object.handlers.remove(base + 2, record<1>)); }},
    {"RowsWhileItsChainRuns",
     [](probe& object, int32_t base) {
       own_table(object, base);
       add(object, {{base + 5, add_while_running, false}, {base + 5, record<2>, false}});
     },
     large_rows,
     [](probe& object, int32_t base, const t_rows& rows) {
       rows_while_running = &rows;
       try {
         EXPECT_EQ(object.dispatch(base + 5, nullptr), core::res_ok);
       } catch (...) {
         rows_while_running = nullptr;
         throw;
       }
       rows_while_running = nullptr;
       // A running chain finishes with the handlers it had (compared without allocating).
       ASSERT_EQ(object.log.ran.size(), 1u);
       EXPECT_EQ(object.log.ran[0], 2);
     }},
};

class FailedAllocation : public ::testing::TestWithParam<t_change> {};

TEST_P(FailedAllocation, LeavesTheChainsAsTheyWere) {
  const t_change& change = GetParam();
  size_t points = 0;
  for (size_t n = 1;; ++n) {
    const int32_t base = fresh_numbers();
    probe_log log;
    probe object(log);
    change.prepare(object, base);
    const t_rows rows = change.rows(base);
    const t_state before = state_of(object, base);  // its trace keeps the room that a chain needs
    const size_t blocks = failing_alloc::live_blocks();
    bool threw = false, reached = false;
    {
      failing_alloc::t_failure failure(n);
      try {
        change.change(object, base, rows);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      reached = failure.happened();
    }
    ASSERT_EQ(threw, reached) << "allocation " << n;
    if (!reached) {
      EXPECT_NE(state_of(object, base), before) << "the change did nothing";
      break;
    }
    ++points;
    ASSERT_EQ(failing_alloc::live_blocks(), blocks) << "allocation " << n << ": the failed change kept memory";
    ASSERT_EQ(state_of(object, base), before) << "allocation " << n;
  }
  EXPECT_GE(points, 2u);
  RecordProperty("failure_points", static_cast<int>(points));
}

INSTANTIATE_TEST_SUITE_P(Changes, FailedAllocation, ::testing::ValuesIn(changes),
                         [](const ::testing::TestParamInfo<t_change>& info) { return std::string(info.param.name); });

// An object whose class registers its table in its constructor, as module classes do: a failure
// anywhere in the construction gives back everything the construction took.
class class_probe : public probe {
public:
  class_probe(probe_log& log_, const std::vector<t_handler_row>& rows) : probe(log_) { add(*this, rows); }
};

TEST(FailedAllocationInConstruction, GivesBackWhatTheObjectTook) {
  {
    // The base chains are built once for the program, by its first object, and kept.
    probe_log log;
    probe first(log);
  }
  size_t points = 0;
  for (size_t n = 1;; ++n) {
    const std::vector<t_handler_row> rows = class_rows(fresh_numbers());
    probe_log log;
    const size_t blocks = failing_alloc::live_blocks();
    std::unique_ptr<class_probe> object;
    bool threw = false, reached = false;
    {
      failing_alloc::t_failure failure(n);
      try {
        object = std::make_unique<class_probe>(log, rows);
      } catch (const std::bad_alloc&) {
        threw = true;
      }
      reached = failure.happened();
    }
    ASSERT_EQ(threw, reached) << "allocation " << n;
    if (!reached) {
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(object->dispatch(rows[0].msg, nullptr), core::res_ok);
      break;
    }
    ++points;
    ASSERT_EQ(failing_alloc::live_blocks(), blocks) << "allocation " << n;
  }
  EXPECT_GE(points, 2u);
  RecordProperty("failure_points", static_cast<int>(points));
}

// Strings beyond the small-string size: destroying a record through its base gives back every
// block that it and its strings took.
TEST(Records, DestroyedThroughTheBaseGiveBackTheirStrings) {
  const std::string long_text(200, 'x');
  const size_t blocks = failing_alloc::live_blocks();
  std::vector<std::unique_ptr<h_msg>> records;
  records.push_back(std::make_unique<h_msg_module>(long_text, long_text));
  records.push_back(std::make_unique<h_msg_create>(long_text, nullptr, nullptr, true, 0));
  records.push_back(std::make_unique<h_msg_construct>(long_text, nullptr, nullptr, nullptr, 0));
  ASSERT_GT(failing_alloc::live_blocks(), blocks + 6);
  records.clear();
  records.shrink_to_fit();
  EXPECT_EQ(failing_alloc::live_blocks(), blocks);
}

}  // namespace
