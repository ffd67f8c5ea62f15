// next_field, step by step: what it returns, what it leaves of the text, how it trims.
#include <gtest/gtest.h>

#include "objman/fields.h"

namespace {

struct t_step {
  const char* text;       // the text before the call
  const char* separator;  // with the trim set " \t" unless trim is given
  const char* trim;
  bool result;
  const char* field;
  const char* rest;
};

TEST(NextField, TakesOneFieldOffTheFrontAndTrimsOnlyTheField) {
  const t_step steps[] = {
      {"", ",", " \t", false, "", ""},
      {" \t ", ",", " \t", false, "", ""},
      {"i_a:b", ",", " \t", true, "i_a:b", ""},
      {" i_a:b , \tmods ", ",", " \t", true, "i_a:b", " \tmods "},
      {" \tmods ", ",", " \t", true, "mods", ""},
      {",", ",", " \t", false, "", ""},  // nothing left of either
      {" , ", ",", " \t", true, "", " "},
      {" ", ",", " \t", false, "", ""},
      {",,third", ",", " \t", true, "", ",third"},  // an empty field with more after it
      {"a b\t c", ",", " \t", true, "a b\t c", ""},  // blanks inside stay
      {" a ,\tb ", ",", "", true, " a ", "\tb "},      // an empty trim set trims nothing
      {"\tb ", ",", "", true, "\tb ", ""},
      {" ", ",", "", true, " ", ""},
      {"a:b::c", "::", " \t", true, "a:b", "c"},  // only the whole separator separates
      {"a:b", "::", " \t", true, "a:b", ""},
      {"a;b:c", ",", " \t", true, "a;b:c", ""},
  };
  for (const t_step& step : steps) {
    std::string text = step.text;
    std::string field = "left over from before";
    EXPECT_EQ(next_field(text, step.separator, step.trim, field), step.result) << '"' << step.text << '"';
    EXPECT_EQ(field, step.field) << '"' << step.text << '"';
    EXPECT_EQ(text, step.rest) << '"' << step.text << '"';
  }
}

TEST(NextField, TrimsTakeTheLongestRunAtTheirEndOnly) {
  struct t_row {
    const char* field;
    const char* left;   // after trim_left
    const char* right;  // after trim_right
  };
  const t_row rows[] = {
      {"", "", ""},
      {" \t \t", "", ""},
      {"\t x y \t", "x y \t", "\t x y"},
      {"x", "x", "x"},
      {"-x-", "-x-", "-x-"},
  };
  for (const t_row& row : rows) {
    std::string left = row.field;
    std::string right = row.field;
    trim_left(" \t", left);
    trim_right(" \t", right);
    EXPECT_EQ(left, row.left) << '"' << row.field << '"';
    EXPECT_EQ(right, row.right) << '"' << row.field << '"';
  }
  std::string untouched = " x ";
  trim_left("", untouched);
  trim_right("", untouched);
  EXPECT_EQ(untouched, " x ");
}

// The in-place reader walks a group list field by field exactly as next_field does, and says
// whether a "," followed each field.
TEST(TakeField, ReadsAListAsNextFieldDoesWhereItStands) {
  for (const char* list : {"", " ", ",", "g1", " g1 , \tg2 ", "g1,,g2", ",g1", "g1,", "g1, ", " , ,", "a b\t c,d"}) {
    std::string text = list;
    std::string_view view = list;
    for (int step = 0; step < 8; ++step) {
      const bool comma_ahead = view.find(',') != std::string_view::npos;
      std::string field;
      std::string_view in_place;
      const bool more = next_field(text, field_separator, field_blanks, field);
      EXPECT_EQ(take_field(view, in_place), comma_ahead) << '"' << list << "\" step " << step;
      EXPECT_EQ(in_place, field) << '"' << list << "\" step " << step;
      EXPECT_EQ(view, text) << '"' << list << "\" step " << step;
      if (!more) break;
    }
  }
}

}  // namespace
