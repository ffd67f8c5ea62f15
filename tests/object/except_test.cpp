/*
 * Engine errors must arrive with their text and code intact, however they are raised or copied. A
 * table of throwing lambdas feeds one parameterised test that catches each kind as h_except, and a
 * plain test covers copying and assignment. Two compile-time checks fix the type's ancestry and
 * the width of result codes.
 */
#include <exception>
#include <type_traits>

#include <gtest/gtest.h>

#include "object/h_object.h"

namespace {

static_assert(!std::is_base_of_v<std::exception, errors::h_except>,
              "a handler for std::exception must not catch engine errors");
static_assert(std::is_same_v<std::underlying_type_t<core::t_result>, int32_t>);

struct raised_case {
  const char* behaviour;
  void (*raise)();
  const char* text;
  int32_t code;
};

// gtest finds this by argument-dependent lookup and prints the row's name in its reports instead
// of raw bytes.
void PrintTo(const raised_case& c, std::ostream* os) { *os << c.behaviour; }

class Raised : public testing::TestWithParam<raised_case> {};

TEST_P(Raised, ArrivesAsHExceptWithTextAndCode) {
  try {
    GetParam().raise();
    FAIL() << "nothing thrown";
  } catch (const errors::h_except& caught) {
    EXPECT_EQ(caught.text, GetParam().text);
    EXPECT_EQ(caught.code, GetParam().code);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Raised,
    testing::Values(raised_case{"sync", [] { throw errors::h_except_sync(err_sync); }, "sync failure", 7},
                    raised_case{"object", [] { throw errors::h_except_object(err_no_object); },
                                "unable to find any object", 10},
                    raised_case{"plain", [] { throw errors::h_except("level", err_level_crc); }, "level", 12},
                    raised_case{"outside code", [] { throw errors::h_except("x", 42); }, "x", 42}));

TEST(Results, CopyKeepsTextAndCode) {
  const errors::h_except original("critical failure", err_general);
  errors::h_except copy(original);
  EXPECT_EQ(copy.text, "critical failure");
  EXPECT_EQ(copy.code, 0);
  errors::h_except assigned("other", 5);
  // Assigning a derived error to a base object copies only the h_except part, so text and code
  // must live there to survive.
  assigned = errors::h_except_sync(err_sync);
  EXPECT_EQ(assigned.text, "sync failure");
  EXPECT_EQ(assigned.code, 7);
}

}  // namespace
