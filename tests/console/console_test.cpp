// The console end to end: the real engine on its default descriptor, driven by piped scripts.
#include <sstream>
#include <vector>

#include "console_fixture.h"
#include "object/stream.h"

using namespace console_test;

namespace {

std::string build_lines() {
  return std::string("Build ") + VEK_BUILD_DATE + " " + VEK_BUILD_TIME + "\nversion 0x1030\n";
}

using Console = ConsoleTest;

TEST_F(Console, ScriptIsAnsweredLineByLineUntilQuit) {
  const std::string script =
      "# a comment, then an empty line\n"
      "\n"
      "offers\n"
      "groups\n"
      "members all\n"
      "create i_reactor:alpha\n"
      "create \"i_crawler:alpha, fleet\"\n"
      "create i_reactor:alpha\n"  // found, not made again
      "find \"i_crawler:alpha, fleet\"\n"
      "join i_reactor:alpha fleet\n"
      "members fleet\n"
      "run i_reactor:alpha\n"
      "remove i_reactor:alpha fleet\n"
      "remove i_reactor:alpha\n"
      "find i_reactor:alpha\n"
      "build\n"
      "quit\n"
      "groups\n";  // after quit: not read
  EXPECT_EQ(session(script),
            "i_editmode\ni_crawler\ni_turret\ni_reactor\n"
            "all\n"
            "i_editmode:editmode\n"
            "i_reactor:alpha\n"
            "i_crawler:alpha\n"
            "i_reactor:alpha\n"
            "i_crawler:alpha\n"
            "ok\n"
            "i_crawler:alpha\ni_reactor:alpha\n"
            "i_reactor:alpha: output 2\nok\n"
            "ok\n"
            "ok\n"
            "error: res_failed: no object i_reactor:alpha\n" +
                build_lines());
}

TEST_F(Console, HelpNamesEveryCommandOnALineOfItsOwn) {
  const std::vector<std::string> names = {"help", "quit",  "offers", "groups",     "members", "create",
                                          "deps", "find",  "remove", "join",       "run",     "send",
                                          "links", "unresolved", "link", "graph", "save", "load", "build",
                                          "modules", "reload"};
  std::istringstream answer(session("help\n"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(answer, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(lines[i].rfind(names[i] + " ", 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), 28u) << "a description follows: " << lines[i];
  }
}

TEST_F(Console, EveryErrorAnswersItsLineAndTheSessionGoesOn) {
  struct t_row {
    const char* command;
    const char* answer;  // every line it gives
  };
  const t_row rows[] = {
      {"frob", "error: unknown command frob (help lists them)\n"},
      {"create", "error: usage: create DESCRIPTOR\n"},
      {"create i_reactor:spare, fleet", "i_reactor:spare\n"},  // the descriptor takes the rest of the line
      {"create \"i_reactor:b", "error: a quote is left open\n"},
      {"create i_nothing:x", "error: res_not_found: cannot create i_nothing:x\n"},
      {"create i_reactor:a", "i_reactor:a\n"},
      {"create \"i_crawler:a, fleet\"", "i_crawler:a\n"},
      {"create i_crawler:lonely", "i_crawler:lonely\n"},  // its reactor never comes
      {"find i_reactor:none", "error: res_failed: no object i_reactor:none\n"},
      {"members nogroup", "error: res_not_found: no group nogroup\n"},
      {"unresolved nogroup", "error: res_not_found: no group nogroup\n"},
      {"links i_none:x", "error: res_failed: no object i_none:x\n"},
      {"remove i_reactor:a nogroup", "error: res_not_found: no group nogroup\n"},
      {"remove i_reactor:a fleet", "error: res_failed: i_reactor:a is not in fleet\n"},
      {"join i_crawler:a fleet", "error: res_not_found: cannot add i_crawler:a to fleet\n"},
      {"join i_reactor:a", "error: usage: join OBJECT GROUP\n"},
      {"remove i_editmode:editmode", "error: res_failed: the console does not remove itself from all\n"},
      {"run i_editmode:editmode", "error: res_failed: run i_editmode:editmode\n"},  // it is running already
      {"run i_crawler:a", "i_crawler:a: no reactor linked\nerror: res_failed: run i_crawler:a\n"},
      // A critical link that does not resolve: the engine error that the module throws.
      {"link", "error: engine error 7: sync failure\n"},
      {"run i_crawler:a", "i_crawler:a: drove to 1, no turret\nok\n"},  // linked before the failure
      {"load x.prca later", "error: usage: load FILE [start]\n"},
      {"save missing/x.prca", "error: res_failed: cannot save missing/x.prca\n"},
      {"run i_reactor:a", "i_reactor:a: output 2\nok\n"},
  };
  std::string script;
  std::string expected;
  for (const t_row& row : rows) {
    script += std::string(row.command) + "\n";
    expected += row.answer;
  }
  EXPECT_EQ(session(script), expected) << "the end of input ends the session like quit";
}

// A name is the user's: a terminal escape or a control character in it is answered as \xHH, so
// that no name can clear the screen, retitle the window or forge an answer line.
TEST_F(Console, NamesWithControlCharactersAreAnsweredEscaped) {
  EXPECT_EQ(session("create i_reactor:a\x1b]0;owned\x07, \x1b[2Jfleet\n"
                    "members \x1b[2Jfleet\n"
                    "groups\n"
                    "find i_reactor:\x7f\n"),
            "i_reactor:a\\x1B]0;owned\\x07\n"
            "i_reactor:a\\x1B]0;owned\\x07\n"
            "\\x1B[2Jfleet\nall\n"
            "error: res_failed: no object i_reactor:\\x7F\n");
}

// A removal that the object's factory refuses leaves the object where it was, and says so.
TEST_F(Console, RemovalThatTheFactoryRefusesSaysItWasRefused) {
  folder.place_fixture("fixture_hostile", "bin/fixture_hostile.dll");
  EXPECT_EQ(session("create i_removal_result:x\n"
                    "remove i_removal_result:x\n"
                    "find i_removal_result:x\n"),
            "i_removal_result:x\n"
            "error: res_stop: the removal of i_removal_result:x from all was refused; it stays\n"
            "i_removal_result:x\n");
}

// The console in the own group of another object goes with that object: the session ends there,
// touching nothing of the console any more, and the engine shuts down normally.
TEST_F(Console, ConsoleTakenDownWithAnotherObjectEndsTheSessionCleanly) {
  EXPECT_EQ(session("create i_reactor:a\n"
                    "join i_editmode:editmode i_reactor:a\n"
                    "remove i_reactor:a\n"
                    "groups\n"),
            "i_reactor:a\n"
            "ok\n"
            "ok\n"
            "the console was removed; the engine shuts down\n");
}

TEST_F(Console, LinkQueriesShowWhatAnObjectNeeds) {
  EXPECT_EQ(session("deps i_turret:alpha\n"
                    "deps i_crawler:bravo\n"
                    "deps i_nothing:x\n"
                    "members all\n"
                    "links i_crawler:bravo\n"
                    "unresolved\n"
                    "link\n"
                    "links i_turret:alpha\n"
                    "links i_reactor:alpha\n"),
            "ok\n"
            "ok\n"
            "error: res_failed: cannot create i_nothing:x with its dependencies: failed i_nothing:x\n"
            "i_crawler:alpha\ni_crawler:bravo\ni_editmode:editmode\ni_reactor:alpha\ni_reactor:bravo\ni_turret:alpha\n"
            "critical resolves i_reactor:bravo\n"
            "plain    missing  i_turret:bravo\n"
            "i_crawler:bravo, i_turret:bravo\n"
            "ok\n"
            "critical resolves i_crawler:alpha\n");
}

TEST_F(Console, SavedProgramStartsInASecondEngineAndSavesTheSameBytes) {
  const std::string listing =  // what both engines list of the program
      "groups\n"
      "links i_crawler:alpha\n"
      "links i_turret:alpha\n"
      "unresolved\n";
  const std::string listed =
      "all\ndepot\n"
      "critical resolves i_reactor:alpha\nplain    resolves i_turret:alpha\n"
      "critical resolves i_crawler:alpha\n"
      "i_crawler:bravo, i_turret:bravo\n";
  EXPECT_EQ(session("deps i_turret:alpha\n"
                    "deps \"i_crawler:bravo, depot\"\n"
                    "run i_reactor:alpha\n"
                    "link\n"
                    "run i_crawler:alpha\n" +
                    listing + "save first.prca i_turret:alpha\nquit\n"),
            "ok\nok\n"
            "i_reactor:alpha: output 2\nok\n"
            "ok\n"
            "i_crawler:alpha: drove to 2, turret on board\nok\n" +
                listed + "ok: 5 objects\n");
  ASSERT_TRUE(folder.has("first.prca"));

  // The second engine starts the program: the turret runs, and reports the restored distance.
  EXPECT_EQ(session("load first.prca start\n" + listing +
                    "save second.prca i_turret:alpha\n"
                    "run i_crawler:alpha\n"),
            "i_turret:alpha: 12 rounds, i_crawler:alpha at 2\n"
            "start: i_turret:alpha\nok\n" +
                listed +
                "ok: 5 objects\n"
                "i_crawler:alpha: drove to 4, turret on board\nok\n");
  EXPECT_EQ(folder.read("second.prca"), folder.read("first.prca"));
}

// The object count in the header of a program cache file.
uint32_t saved_count(const std::string& file) {
  std::istringstream in(file);
  uint32_t magic = 0, version = 0, count = 0;
  EXPECT_TRUE(read_u32(in, magic, nullptr) && read_u32(in, version, nullptr) && read_u32(in, count, nullptr) && in)
      << "a header";
  EXPECT_EQ(magic, 0x41435250u);
  return count;
}

// A save answers how many objects it wrote; a group that is missing or holds nothing to save is
// refused, and the file named is not touched: an old one keeps its content, none is made.
TEST_F(Console, SaveCountsItsObjectsAndRefusesAGroupWithNothingToSave) {
  const std::string users_bytes = "the user's own bytes";
  folder.write("kept.prca", users_bytes);
  struct t_row {
    const char* file;
    const char* arguments;  // after the file
    const char* answer;
    int count;  // in the file that the save made; -1: the file is as it was before
  };
  const t_row rows[] = {
      {"kept.prca", " i_reactor:a nogroup", "error: res_not_found: no group nogroup\n", -1},
      {"none.prca", " i_reactor:a nogroup", "error: res_not_found: no group nogroup\n", -1},
      {"kept.prca", " i_reactor:a console", "error: res_failed: nothing to save in console\n", -1},
      {"none.prca", " \"\" console", "error: res_failed: nothing to save in console\n", -1},
      {"fleet.prca", " i_reactor:a fleet", "ok: 1 object\n", 1},
      {"depot.prca", " i_reactor:a depot", "ok: 2 objects\n", 2},  // the console in it is not saved
      {"all.prca", "", "ok: 4 objects\n", 4},
  };
  std::string script =
      "create \"i_reactor:a, fleet\"\n"
      "create \"i_reactor:b, depot\"\n"
      "create \"i_crawler:c, depot\"\n"
      "create i_turret:d\n"
      "join i_editmode:editmode console\n"
      "join i_editmode:editmode depot\n";
  std::string expected = "i_reactor:a\ni_reactor:b\ni_crawler:c\ni_turret:d\nok\nok\n";
  for (const t_row& row : rows) {
    script += std::string("save ") + row.file + row.arguments + "\n";
    expected += row.answer;
  }
  EXPECT_EQ(session(script), expected);
  EXPECT_EQ(folder.read("kept.prca"), users_bytes);
  EXPECT_FALSE(folder.has("none.prca"));
  for (const t_row& row : rows) {
    if (row.count < 0) continue;
    ASSERT_TRUE(folder.has(row.file)) << row.file;
    EXPECT_EQ(saved_count(folder.read(row.file)), static_cast<uint32_t>(row.count)) << row.file;
  }
}

// A line longer than 1 MB is refused with one line; the commands after it are answered. A line of
// exactly 1 MB is still a command.
TEST_F(Console, LineLongerThanOneMegabyteIsRefusedAndTheNextOneAnswered) {
  const std::string longest_group(1048576 - std::string("members ").size(), 'g');
  EXPECT_EQ(session("members " + longest_group + "\n"
                    "members " + longest_group + "g\n"
                    "groups\n"
                    "members " + longest_group + "g\r\n"
                    "members " + longest_group + "\r\n"
                    "groups\n"),
            "error: res_not_found: no group " + longest_group + "\n"
            "error: a line longer than 1048576 bytes is not run\n"
            "all\n"
            "error: a line longer than 1048576 bytes is not run\n"
            "error: res_not_found: no group " + longest_group + "\n"
            "all\n");
}

// Standard input from the null device is no terminal: no greeting, no prompt, and the end of
// input ends the session.
TEST_F(Console, InputFromTheNullDeviceGetsNoPrompt) {
#ifdef _WIN32
  const std::string null_device = "NUL";
#else
  const std::string null_device = "/dev/null";
#endif
  std::string error;
  EXPECT_EQ(run_piped(engine_path, "", folder.path().string(), null_device, folder / "output.txt",
                      folder / "errors.txt", process_time_limit_ms, &error),
            0)
      << error;
  EXPECT_EQ(folder.read("output.txt"), "");
}

// A program cache of one reactor block with the given state words.
std::string reactor_cache(uint32_t version, uint32_t output) {
  std::ostringstream data;
  write_u32(data, 0);  // no links
  write_u32(data, version);
  write_u32(data, output);
  std::ostringstream file;
  write_u32(file, 0x41435250);
  write_u32(file, 256);
  write_u32(file, 1);
  write_string(file, "i_reactor:x");
  write_string(file, "i_reactor:x");
  write_u32(file, 2);
  write_u32(file, static_cast<uint32_t>(data.str().size()));
  file << data.str();
  return file.str();
}

TEST_F(Console, LoadReportsTheStartAndSkippedBlocksAndRefusesBadOnes) {
  folder.write("good.prca", reactor_cache(1, 7));
  folder.write("bad.prca", reactor_cache(1, 5000));
  EXPECT_EQ(session("load missing.prca\n"
                    "load bad.prca start\n"
                    "find i_reactor:x\n"
                    "create i_reactor:x\n"
                    "load good.prca\n"  // the reactor is there already: its block is skipped
                    "run i_reactor:x\n"),
            "error: res_not_found: cannot load missing.prca: no regular file that can be opened for reading\n"
            "start: i_reactor:x\nerror: res_failed: cannot load bad.prca: block 1 of 1 (i_reactor:x) at offset 27, "
            "size 12: the factory of module demo_power threw res_failed\n"
            "error: res_failed: no object i_reactor:x\n"
            "i_reactor:x\n"
            "start: i_reactor:x\nskipped: i_reactor:x\nok\n"
            "i_reactor:x: output 2\nok\n");
  EXPECT_EQ(session("load good.prca start\n"), "i_reactor:x: output 8\nstart: i_reactor:x\nok\n")
      << "a fresh engine restores the saved output and runs the start object";
}

}  // namespace
