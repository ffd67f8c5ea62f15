#include <algorithm>
#include <climits>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fake_objman.h"
#include "object/h_msg.h"
#include "probe.h"

namespace {

constexpr int32_t msg_test = 100;
constexpr int32_t msg_inner = 101;

// Walks the slots, of which there is one per registered handler. The set merges the slots of one
// message, so a chain of two shows up as a single number and chain lengths need a check of their
// own.
std::set<int32_t> messages_of(const h_object& object) {
  std::set<int32_t> numbers;
  for (uint32_t i = 0; i < object.handlers.size(); ++i) numbers.insert(object.handlers.message_at(i));
  return numbers;
}

TEST(Object, StartsWithBaseTableAndNeutralFields) {
  probe_log log;
  probe object(log, nullptr, "i_a:b");
  EXPECT_EQ(object.tag, 0u);
  EXPECT_EQ(object.ref_count, 0);
  EXPECT_FALSE(object.linked);
  EXPECT_TRUE(object.links.empty());
  EXPECT_EQ(messages_of(object), (std::set<int32_t>{msg_link, msg_save, msg_add_ref, msg_release, msg_set_tag}));
  for (int32_t msg : {msg_link, msg_save, msg_add_ref, msg_release, msg_set_tag})
    EXPECT_EQ(object.handlers.find(msg).size(), 1u) << msg;
}

struct order_case {
  const char* behaviour;
  std::vector<std::pair<int, bool>> rows;  // handler id (1..3) and at_front, in registration order
  std::vector<int> expected;
};

// GoogleTest finds this overload through the type's namespace and shows the text for a failing
// case in place of raw bytes.
void PrintTo(const order_case& c, std::ostream* os) { *os << c.behaviour; }

class ChainOrder : public testing::TestWithParam<order_case> {};

TEST_P(ChainOrder, RunsHandlersInRegisteredOrder) {
  // The null entry fills index 0 so that ids 1 to 3 index the array directly. A case must not use
  // id 0, which would register a null handler.
  const t_handler by_id[] = {nullptr, record<1>, record<2>, record<3>};
  probe_log log;
  probe object(log);
  std::vector<t_handler_row> rows;
  for (auto [id, at_front] : GetParam().rows) rows.push_back({msg_test, by_id[id], at_front});
  // All rows go in with one call, so the cases cover order within a batch. Rows 1 and 2 appended
  // and then 3 at the front give 3, 1, 2, while two front rows come out reversed because the later
  // one goes before the earlier.
  object.register_handlers(rows.data(), static_cast<uint32_t>(rows.size()));
  EXPECT_EQ(object.dispatch(msg_test, nullptr), core::res_ok);
  EXPECT_EQ(log.ran, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ChainOrder,
    testing::Values(order_case{"appended rows run in row order", {{1, false}, {2, false}, {3, false}}, {1, 2, 3}},
                    order_case{"later front rows run before earlier ones", {{1, true}, {2, true}}, {2, 1}},
                    order_case{"front row goes before appended ones", {{1, false}, {2, false}, {3, true}}, {3, 1, 2}},
                    order_case{"a handler registered twice runs twice", {{1, false}, {1, false}}, {1, 1}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Logs the state of the linked flag at the moment it runs, which tells whether the base link
// handler has already run: 0 for before it, 1 for after it.
core::t_result note_linked(h_object* self, void*) {
  static_cast<probe*>(self)->log.ran.push_back(self->linked ? 1 : 0);
  return core::res_ok;
}

TEST(Object, DerivedRowRunsBeforeOrAfterBaseHandlerByAtFront) {
  // The base link handler needs a manager, so this probe gets one, unlike the probes that never
  // dispatch the link message.
  fake_objman manager;
  // Each pass builds a new object, since the first dispatch leaves linked set and would spoil the
  // second reading.
  for (bool at_front : {true, false}) {
    probe_log log;
    probe object(log, &manager);
    const t_handler_row row{msg_link, note_linked, at_front};
    object.register_handlers(&row, 1);
    ASSERT_EQ(object.dispatch(msg_link, nullptr), core::res_ok);
    // Run before the base handler, it sees linked still false.
    EXPECT_EQ(log.ran, std::vector<int>{at_front ? 0 : 1}) << "at_front " << at_front;
  }
}

struct result_case {
  std::vector<core::t_result> results;  // what the handlers answer, in chain order
  core::t_result expected;
  size_t ran;
};

void PrintTo(const result_case& c, std::ostream* os) { for (auto r : c.results) *os << r << " ";  }

class ChainResult : public testing::TestWithParam<result_case> {};

// Returns the entry at its own index from the vector passed as arg, so one argument scripts the
// whole chain. The cast relies on the caller passing exactly that vector type, and at() throws if
// a handler runs that has no entry.
template <int id>
core::t_result answer(h_object* self, void* arg) {
  static_cast<probe*>(self)->log.ran.push_back(id);
  return static_cast<const std::vector<core::t_result>*>(arg)->at(id);
}

// Handlers are appended one call at a time, so handler i is i-th in the chain. An ordinary failure
// does not end the chain: ok then failed runs both and answers failed. A stop does: ok, stop,
// failed runs two handlers and answers stop.
TEST_P(ChainResult, LastHandlerWinsUnlessOneStops) {
  const t_handler by_index[] = {answer<0>, answer<1>, answer<2>};
  probe_log log;
  probe object(log);
  const auto& results = GetParam().results;
  for (size_t i = 0; i < results.size(); ++i) {
    const t_handler_row row{msg_test, by_index[i], false};
    object.register_handlers(&row, 1);
  }
  // Dispatch takes a pointer to non-const void, which the address of the const parameter does not
  // convert to, hence the copy.
  auto arg = results;
  EXPECT_EQ(object.dispatch(msg_test, &arg), GetParam().expected);
  EXPECT_EQ(log.ran.size(), GetParam().ran);
}

// The last case shows that a value outside the named results, 77, passes through dispatch
// unchanged.
INSTANTIATE_TEST_SUITE_P(
    Results, ChainResult,
    testing::Values(result_case{{core::res_failed, core::res_ok}, core::res_ok, 2},
                    result_case{{core::res_ok, core::res_failed}, core::res_failed, 2},
                    result_case{{core::res_stop, core::res_ok}, core::res_stop, 1},
                    result_case{{core::res_ok, core::res_stop, core::res_failed}, core::res_stop, 2},
                    result_case{{static_cast<core::t_result>(77)}, static_cast<core::t_result>(77), 1}));

TEST(Object, UnknownMessageAnswersUnhandledAndRunsNothing) {
  probe_log log;
  probe object(log);
  const t_handler_row row{msg_test, record<1>, false};
  object.register_handlers(&row, 1);
  // A count of zero is a valid call that registers nothing, even though the pointer leads to a
  // real row.
  object.register_handlers(&row, 0);
  EXPECT_EQ(object.dispatch(msg_inner, nullptr), core::res_unhandled);
  EXPECT_EQ(object.dispatch(-1, nullptr), core::res_unhandled);
  EXPECT_TRUE(log.ran.empty());
}

// The object is made with new because dispatching msg_destroy deletes it. A row for that message
// can be registered, even at the front, but it is not run. The pointer must not be used after the
// dispatch; only the log is.
TEST(Object, DestroyMessageDeletesWithoutRunningItsHandlers) {
  probe_log log;
  auto* object = new probe(log);
  const t_handler_row row{msg_destroy, record<1>, true};
  object->register_handlers(&row, 1);
  EXPECT_EQ(object->dispatch(msg_destroy, nullptr), core::res_ok);
  EXPECT_EQ(log.destroyed, 1);
  EXPECT_TRUE(log.ran.empty());
}

// Each row: messages 18 (+) and 19 (-) in turn from a new object, the result of each and the
// count after the last. Reaching 0 from either side answers 0; only a negative count answers 1,
// and no count destroys the object. Past the largest count it turns negative.
struct count_steps {
  const char* steps;
  std::vector<core::t_result> results;
  int32_t count;
  int32_t start = 0;  // the count the steps start from
};
void PrintTo(const count_steps& row, std::ostream* out) { *out << row.steps; }

class ReferenceCount : public ::testing::TestWithParam<count_steps> {};

TEST_P(ReferenceCount, AnswersFailureOnlyForANegativeCount) {
  probe_log log;
  probe object(log);
  object.ref_count = GetParam().start;
  std::vector<core::t_result> results;
  for (const char* step = GetParam().steps; *step != 0; ++step)
    results.push_back(object.dispatch(*step == '+' ? msg_add_ref : msg_release, nullptr));
  EXPECT_EQ(results, GetParam().results);
  EXPECT_EQ(object.ref_count, GetParam().count);
  EXPECT_EQ(log.destroyed, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ReferenceCount,
    ::testing::Values(count_steps{"+-", {core::res_ok, core::res_ok}, 0},
                      count_steps{"++--", {core::res_ok, core::res_ok, core::res_ok, core::res_ok}, 0},
                      count_steps{"+--", {core::res_ok, core::res_ok, core::res_failed}, -1},
                      count_steps{"-+", {core::res_failed, core::res_ok}, 0},
                      count_steps{"--+", {core::res_failed, core::res_failed, core::res_failed}, -1},
                      count_steps{"-++", {core::res_failed, core::res_ok, core::res_ok}, 1},
                      count_steps{"+", {core::res_failed}, INT32_MIN, INT32_MAX}),
    [](const ::testing::TestParamInfo<count_steps>& info) {
      std::string name = info.param.start != 0 ? "FromTheLargest" : "";
      for (const char* step = info.param.steps; *step != 0; ++step) name += *step == '+' ? "AddRef" : "Release";
      return name;
    });

TEST(Object, SetTagStoresTheRecordValue) {
  probe_log log;
  probe object(log);
  h_msg_tag tag(7);
  EXPECT_EQ(object.dispatch(msg_set_tag, &tag), core::res_ok);
  EXPECT_EQ(object.tag, 7u);
  // Without a record the handler answers failed and must leave the earlier tag, 7, in place.
  EXPECT_EQ(object.dispatch(msg_set_tag, nullptr), core::res_failed);
  EXPECT_EQ(object.tag, 7u);
}

// ---- changes while a chain runs ------------------------------------------------------------

core::t_result destroy_self(h_object* self, void*) {
  static_cast<probe*>(self)->log.ran.push_back(9);
  self->dispatch(msg_destroy, nullptr);
  return core::res_failed;
}

// Dispatch must not touch the object once the second handler has deleted it. It still returns that
// handler's own result, and the third handler does not run. The id is logged before the deletion
// because self is invalid afterwards.
TEST(ObjectChainChanges, HandlerDestroyingItsObjectEndsTheChain) {
  probe_log log;
  auto* object = new probe(log);
  const t_handler_row rows[] = {{msg_test, record<1>, false}, {msg_test, destroy_self, false}, {msg_test, record<2>, false}};
  object->register_handlers(rows);
  EXPECT_EQ(object->dispatch(msg_test, nullptr), core::res_failed);
  EXPECT_EQ(log.ran, (std::vector<int>{1, 9}));
  EXPECT_EQ(log.destroyed, 1);
}

// Its distinct result lets the test tell the outer dispatch's answer from that of the inner one,
// which is dropped here.
core::t_result dispatch_inner(h_object* self, void*) {
  self->dispatch(msg_inner, nullptr);
  return core::res_not_found;
}

// Two chains of the same object are running when it is destroyed. The inner one must end before
// record<3> and the outer one before record<2>, so 9 is the only id logged. The outer dispatch
// answers with what dispatch_inner returned after the deletion.
TEST(ObjectChainChanges, DestructionInANestedDispatchEndsEveryRunningChain) {
  probe_log log;
  auto* object = new probe(log);
  const t_handler_row rows[] = {{msg_test, dispatch_inner, false}, {msg_test, record<2>, false},
                                {msg_inner, destroy_self, false}, {msg_inner, record<3>, false}};
  object->register_handlers(rows);
  EXPECT_EQ(object->dispatch(msg_test, nullptr), core::res_not_found);
  EXPECT_EQ(log.ran, std::vector<int>{9});
  EXPECT_EQ(log.destroyed, 1);
}

core::t_result add_many(h_object* self, void*) {
  static_cast<probe*>(self)->log.ran.push_back(5);
  // Enough rows to move the slots out of the object's own storage.
  for (int i = 0; i < 20; ++i) {
    // Each pass puts one more handler before the running chain and opens a new message, 101 up to
    // 120, so the 20 passes add 40 rows.
    const t_handler_row rows[] = {{msg_test, record<6>, true}, {msg_test + 1 + i, record<7>, false}};
    self->register_handlers(rows);
  }
  return core::res_ok;
}

TEST(ObjectChainChanges, HandlersAddedWhileRunningJoinFromTheNextDispatch) {
  probe_log log;
  probe object(log);
  const t_handler_row rows[] = {{msg_test, record<1>, false}, {msg_test, add_many, false}, {msg_test, record<2>, false}};
  object.register_handlers(rows);
  EXPECT_EQ(object.dispatch(msg_test, nullptr), core::res_ok);
  // The running dispatch keeps to the chain it started with: none of the 20 new front handlers
  // shows up, and record<2> still runs after the table has grown.
  EXPECT_EQ(log.ran, (std::vector<int>{1, 5, 2}));

  log.ran.clear();
  // Left in place, it would log another 5 and add 40 more rows during the second dispatch.
  object.handlers.remove(msg_test, add_many);
  EXPECT_EQ(object.dispatch(msg_test, nullptr), core::res_ok);
  std::vector<int> expected(20, 6);
  expected.insert(expected.end(), {1, 2});
  EXPECT_EQ(log.ran, expected);
  EXPECT_EQ(object.dispatch(msg_test + 20, nullptr), core::res_ok);
}

core::t_result remove_next(h_object* self, void*) {
  static_cast<probe*>(self)->log.ran.push_back(5);
  self->handlers.remove(msg_test, record<2>);
  return core::res_ok;
}

// The first dispatch still runs record<2> although the handler before it has just removed it. The
// second finds it gone, and removing it again changes nothing.
TEST(ObjectChainChanges, HandlerRemovedWhileRunningStillRunsThisTime) {
  probe_log log;
  probe object(log);
  const t_handler_row rows[] = {{msg_test, remove_next, false}, {msg_test, record<2>, false}};
  object.register_handlers(rows);
  object.dispatch(msg_test, nullptr);
  EXPECT_EQ(log.ran, (std::vector<int>{5, 2}));
  log.ran.clear();
  object.dispatch(msg_test, nullptr);
  EXPECT_EQ(log.ran, std::vector<int>{5});
}

// Removing a handler that is not in the chain answers false and leaves the chain alone. Once the
// chain is empty, the message answers as if it had never been registered.
TEST(ObjectChainChanges, RemovingTheLastHandlerMakesTheMessageUnhandled) {
  probe_log log;
  probe object(log);
  const t_handler_row row{msg_test, record<1>, false};
  object.register_handlers(&row, 1);
  EXPECT_FALSE(object.handlers.remove(msg_test, record<2>));
  EXPECT_TRUE(object.handlers.remove(msg_test, record<1>));
  EXPECT_EQ(object.dispatch(msg_test, nullptr), core::res_unhandled);
}

core::t_result throw_logic(h_object*, void*) { throw std::logic_error("from a handler"); }

TEST(ObjectChainChanges, ThrowingHandlerLeavesTheObjectUsable) {
  probe_log log;
  probe object(log);
  const t_handler_row rows[] = {{msg_test, throw_logic, false}, {msg_test, record<1>, false}};
  object.register_handlers(rows);
  EXPECT_THROW(object.dispatch(msg_test, nullptr), std::logic_error);
  EXPECT_TRUE(log.ran.empty());
  // A stale running chain would now be detached and copied; the next dispatch must see the new row.
  const t_handler_row front{msg_test, record<2>, true};
  object.register_handlers(&front, 1);
  // Without this removal the next dispatch would log 2 and then throw again before reaching
  // record<1>.
  object.handlers.remove(msg_test, throw_logic);
  EXPECT_EQ(object.dispatch(msg_test, nullptr), core::res_ok);
  EXPECT_EQ(log.ran, (std::vector<int>{2, 1}));
}

}  // namespace

// ---- the chain table against a plain model ---------------------------------------------------

TEST(ChainTable, AgreesWithAPlainMapUnderRandomChanges) {
  const t_handler by_id[] = {record<1>, record<2>, record<3>, record<4>};
  // Numbers that share low bits, the base table's among them, and enough slots to outgrow
  // every fixed-size part of the table.
  const int32_t numbers[] = {4, 5, 12, 13, 20, 21, 100, 101, 108, INT32_MAX, -8};
  std::mt19937 random(1234);
  probe_log log;
  probe object(log);
  std::map<int32_t, std::vector<int>> model;
  // 0 stands for the base handler. Random ids run from 1 to 4, so no removal in the model matches
  // it, and the chains of these messages never become empty.
  for (int32_t msg : {msg_link, msg_save, msg_set_tag, msg_add_ref, msg_release}) model[msg] = {0};

  for (int step = 0; step < 4000; ++step) {
    const int32_t msg = numbers[random() % std::size(numbers)];
    const int id = static_cast<int>(random() % 4) + 1;
    // Indexing creates an empty chain for a message the model lacks. The erase further down takes
    // it out again, so that a missing entry keeps meaning unhandled.
    auto& chain = model[msg];
    const bool grow_phase = step < 1200;
    // For the first 1200 steps about two in three add a row, some 800 in all. After that every
    // step tries a removal, drawing from 44 pairs of message and handler, which empties most
    // chains.
    if (random() % 3 != 0 || !grow_phase) {
      if (grow_phase) {
        const bool at_front = random() % 2 == 0;
        const t_handler_row row{msg, by_id[id - 1], at_front};
        object.register_handlers(&row, 1);
        chain.insert(at_front ? chain.begin() : chain.end(), id);
      } else {
        // With a handler registered more than once, removal must take the one that runs first and
        // leave the others, which is what erasing the first match does here.
        const auto hit = std::find(chain.begin(), chain.end(), id);
        EXPECT_EQ(object.handlers.remove(msg, by_id[id - 1]), hit != chain.end());
        if (hit != chain.end()) chain.erase(hit);
      }
    }
    if (chain.empty()) model.erase(msg);
    // Every step checks the other numbers too, not just the changed one, so a change that damages
    // a neighbouring chain is caught at the step that made it.
    for (int32_t probe_msg : numbers) {
      if (probe_msg == msg_link || probe_msg == msg_save) continue;  // base handlers need a manager
      log.ran.clear();
      const auto expected = model.find(probe_msg);
      const core::t_result result = object.dispatch(probe_msg, nullptr);
      if (expected == model.end()) {
        ASSERT_EQ(result, core::res_unhandled) << "step " << step << " msg " << probe_msg;
      } else {
        ASSERT_EQ(log.ran, expected->second) << "step " << step << " msg " << probe_msg;
      }
    }
  }
  EXPECT_LT(object.handlers.size(), 100u);  // the removals brought it back under the table's reach
}
