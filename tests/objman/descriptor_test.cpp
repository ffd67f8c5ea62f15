// The descriptor reader: the parts of odd descriptors as views of the text, the same parts through
// the service table, and group lists walked exactly as next_field takes them.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "objman/descriptor.h"
#include "objman/fields.h"
#include "objman/h_obj_man.h"
#include "workspace.h"

namespace {

// True when part lies inside text: the reader copies nothing.
bool inside(std::string_view part, const std::string& text) {
  return part.empty() || (part.data() >= text.data() && part.data() + part.size() <= text.data() + text.size());
}

TEST(DescriptorReader, CutsEveryPartInPlaceWithoutTrimming) {
  struct t_row {
    const char* text;
    const char* interface_name;
    const char* name;
    const char* groups;
    bool in_place;        // the object name stands in the text
    bool is_object_name;  // the whole text is one
  };
  const t_row rows[] = {
      {"i_editmode:editmode", "i_editmode", "editmode", "", true, true},
      {"i_sound:main,scene, hud", "i_sound", "main", "scene, hud", true, false},
      {"main", "", "", "", false, false},
      {"a,b:c", "a,b", "c", "b:c", false, false},  // the name ends at the "," after the ":"
      {"a,b:c,d", "a,b", "c", "b:c,d", false, false},
      {"i_x: y ,g", "i_x", " y ", "g", true, false},
      {"", "", "", "", false, false},
      {":", "", "", "", true, true},
      {",", "", "", "", false, false},
      {",a:b", ",a", "b", "a:b", false, false},
      {"a:", "a", "", "", true, true},
      {":b", "", "b", "", true, true},
      {"a:b,", "a", "b", "", true, false},
      {"a:b:c,d", "a", "b:c", "d", true, false},
      {"a:b,c:d,e", "a", "b", "c:d,e", true, false},
      {"a,b", "", "", "b", false, false},
      {"i_a:b,g", "i_a", "b", "g", true, false},
  };
  workspace ws;
  h_obj_man manager("", "none");
  i_objman& table = manager;
  for (const t_row& row : rows) {
    const std::string text = row.text;
    const descriptor::t_reader parts(text);
    EXPECT_EQ(parts.interface_part(), row.interface_name) << '"' << row.text << '"';
    EXPECT_EQ(parts.name_part(), row.name) << '"' << row.text << '"';
    EXPECT_EQ(parts.group_list(), row.groups) << '"' << row.text << '"';
    EXPECT_EQ(parts.object_name_in_place(), row.in_place) << '"' << row.text << '"';
    EXPECT_EQ(parts.is_object_name(), row.is_object_name) << '"' << row.text << '"';
    EXPECT_TRUE(inside(parts.interface_part(), text) && inside(parts.name_part(), text) &&
                inside(parts.group_list(), text))
        << '"' << row.text << '"';
    // The object name is what the parts build; where it stands in place, the reader has it too.
    const std::string object_name = std::string(row.interface_name) + ":" + row.name;
    if (parts.object_name_in_place()) {
      EXPECT_EQ(parts.object_name(), object_name) << '"' << row.text << '"';
    }

    // The service table's parts: each result string overwritten, not appended to.
    std::string out = "old";
    EXPECT_EQ(&table.interface_part(out, text), &out);
    EXPECT_EQ(out, row.interface_name) << '"' << row.text << '"';
    EXPECT_EQ(table.name_part(out, text), row.name) << '"' << row.text << '"';
    EXPECT_EQ(table.object_name_of(out, text), object_name) << '"' << row.text << '"';
    EXPECT_EQ(h_obj_man::params_part(text), row.groups) << '"' << row.text << '"';
    std::string same = text;
    EXPECT_EQ(table.object_name_of(same, same), object_name) << "in place: \"" << row.text << '"';
  }
}

// The fields that next_field takes off text, up to its first false.
std::vector<std::string> next_fields(std::string text) {
  std::vector<std::string> fields;
  std::string field;
  while (next_field(text, field_separator, field_blanks, field)) fields.push_back(field);
  return fields;
}

std::vector<std::string> walked(descriptor::t_group_fields fields) {
  std::vector<std::string> taken;
  std::string_view field;
  while (fields.next(field)) taken.emplace_back(field);
  // Once ended, the walk stays ended.
  EXPECT_FALSE(fields.next(field));
  EXPECT_TRUE(field.empty());
  return taken;
}

const char* const lists[] = {"",    " ",          ",",        ",,",        "\t",      "g1",
                             "g1,", "g1, ",       ",g1",      "g1,,g2",    " , ,",    " g1 , \tg2 ",
                             "all", "all, all",   " all ,",   "a b\t c,d", "g1 ,\t, g2 ,"};

TEST(GroupFields, WalkAListAsNextFieldDoes) {
  for (const char* list : lists)
    EXPECT_EQ(walked(descriptor::t_group_fields(list)), next_fields(list)) << '"' << list << '"';
}

// Creation walks the list with ", all" appended, or "all" alone for an empty list.
TEST(GroupFields, WalkAListWithAnAppendedFieldAsNextFieldWalksTheBuiltText) {
  for (const char* list : lists) {
    const std::string built = *list == '\0' ? std::string("all") : std::string(list) + ", all";
    EXPECT_EQ(walked(descriptor::t_group_fields(list, "all")), next_fields(built)) << '"' << list << '"';
  }
}

TEST(GroupFields, OneFieldOnlyWhenTheWalkTakesAllOfTheText) {
  struct t_row {
    const char* text;
    bool one;
  };
  for (const t_row& row : {t_row{"g", true}, t_row{"a b", true}, t_row{"all", true}, t_row{"", false},
                           t_row{" ", false}, t_row{" g", false}, t_row{"g\t", false}, t_row{"a,b", false},
                           t_row{"g,", false}, t_row{",", false}}) {
    EXPECT_EQ(descriptor::is_one_field(row.text), row.one) << '"' << row.text << '"';
  }
  // It says what the walk would: its first field is all of the text.
  for (const char* list : lists) {
    descriptor::t_group_fields fields(list);
    std::string_view field;
    const bool whole = fields.next(field) && field.size() == std::string_view(list).size();
    EXPECT_EQ(descriptor::is_one_field(list), whole) << '"' << list << '"';
  }
}

}  // namespace
