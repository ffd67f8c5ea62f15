// The two settings that the command line gives, and the POSIX form of the command line.
#include <gtest/gtest.h>

#include <vector>

#include "shell/command_line.h"

namespace {

// Checks how the command line becomes a descriptor and a module folder, and how POSIX arguments
// are joined into that one line first. Tables pair each input with its expected result, and the
// last part runs both steps together.
TEST(Settings, EachCommandLineGivesItsDescriptorAndFolder) {
  struct t_row {
    const char* command_line;
    const char* descriptor;
    const char* folder;
  };
  // Blanks are trimmed around each part but kept inside, as in "my mods". An empty last folder
  // falls back to "bin", while an empty one between two commas stays empty.
  const t_row rows[] = {
      {"", "i_editmode:editmode", "bin"},
      {" \t \t", "i_editmode:editmode", "bin"},
      {" \ti_x:y \t", "i_x:y", "bin"},
      {"i_x:y ,", "i_x:y", "bin"},
      {", mods\t", "", "mods"},
      {" , ", "", "bin"},
      {"i_x:y,,third", "i_x:y", ""},
      {"\t i_x:y z \t, \t my mods\t ", "i_x:y z", "my mods"},
      {"i_x:y,mods,third", "i_x:y", "mods"},
      {"i_x:y;z:w", "i_x:y;z:w", "bin"},
  };
  for (const t_row& row : rows) {
    const t_settings settings = read_settings(row.command_line);
    EXPECT_EQ(settings.descriptor, row.descriptor) << '"' << row.command_line << '"';
    EXPECT_EQ(settings.module_folder, row.folder) << '"' << row.command_line << '"';
  }
}

TEST(Settings, PosixArgumentsAreJoinedBySingleSpaces) {
  struct t_row {
    std::vector<const char*> argv;
    const char* text;
  };
  // The program name is left out. An empty argument still gets its separating space, hence "
  // mods".
  const t_row rows[] = {
      {{"vek1"}, ""},
      {{"vek1", "i_x:y, mods"}, "i_x:y, mods"},
      {{"vek1", "i_x:y,", "mods"}, "i_x:y, mods"},
      {{"vek1", "", "mods"}, " mods"},
      {{"vek1", "a\tb", "c"}, "a\tb c"},
  };
  for (const t_row& row : rows) {
    EXPECT_EQ(joined_arguments(static_cast<int>(row.argv.size()), row.argv.data()), row.text) << row.text;
  }
  // Quoted as one argument or not: the same settings.
  const char* quoted[] = {"vek1", "i_x:y, mods"};
  const char* unquoted[] = {"vek1", "i_x:y,", "mods"};
  const t_settings one = read_settings(joined_arguments(2, quoted));
  const t_settings two = read_settings(joined_arguments(3, unquoted));
  EXPECT_EQ(one.descriptor, two.descriptor);
  EXPECT_EQ(one.module_folder, two.module_folder);
  // Pins the actual value, since two equally wrong results would pass the comparisons above.
  EXPECT_EQ(two.module_folder, "mods");
}

}  // namespace
