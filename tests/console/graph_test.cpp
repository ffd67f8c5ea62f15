// The console's commands that take the rest of the line, send any message number and draw the
// link graph: the real engine on piped scripts, the graph read as DOT text and, where Graphviz's
// dot is installed, drawn into a picture.
#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "console_fixture.h"

using namespace console_test;

namespace {

// Whether the engine finds dot where it looks for it: on the search path.
bool dot_installed() {
#ifdef _WIN32
  char found[MAX_PATH];
  const char* path = std::getenv("PATH");
  return path != nullptr && SearchPathA(path, "dot.exe", nullptr, sizeof found, found, nullptr) > 0;
#else
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "";
  for (std::string::size_type at = 0; at <= folders.size();) {
    const auto end = std::min(folders.find(':', at), folders.size());
    const std::string folder = folders.substr(at, end - at);
    if (!folder.empty() && access((folder + "/dot").c_str(), X_OK) == 0) return true;
    at = end + 1;
  }
  return false;
#endif
}

using ConsoleCommands = ConsoleTest;

// The demo program of the graph tests: a turret on a crawler on a reactor, and a crawler in the
// group depot whose turret is missing. The descriptor with a blank after its comma needs no quotes.
const std::string program = "deps i_turret:alpha\n"
                            "deps i_crawler:bravo, depot\n";

const std::string graph_head = "  node [shape=box, fontname=\"Helvetica\"];\n"
                               "  edge [fontname=\"Helvetica\", fontsize=10];\n";

std::string graph_start(const std::string& title) {
  return "digraph \"" + title + "\" {\n  graph [rankdir=LR, label=\"" + title +
         "\", labelloc=t, fontname=\"Helvetica\"];\n" + graph_head;
}

// Every object a node with its groups; critical links bold and red, plain ones solid, a link that
// resolves to nothing dashed to a grey node of its name; a target outside the group drawn grey.
const std::string graph_of_all =
    graph_start("group all") +
    "  o1 [label=\"i_crawler:alpha\"];\n"
    "  o2 [label=\"i_crawler:bravo\\ndepot\"];\n"
    "  o3 [label=\"i_editmode:editmode\"];\n"
    "  o4 [label=\"i_reactor:alpha\"];\n"
    "  o5 [label=\"i_reactor:bravo\"];\n"
    "  o6 [label=\"i_turret:alpha\"];\n"
    "  m1 [label=\"i_turret:bravo\\nnot found\", style=dashed, color=gray50, fontcolor=gray50];\n"
    "  o1 -> o4 [style=bold, color=red];\n"
    "  o1 -> o6 [style=solid];\n"
    "  o2 -> o5 [style=bold, color=red];\n"
    "  o2 -> m1 [style=dashed];\n"
    "  o6 -> o1 [style=bold, color=red];\n"
    "}\n";

TEST_F(ConsoleCommands, LastArgumentTakesTheRestOfTheLine) {
  EXPECT_EQ(session("create i_reactor:a, fleet,  depot\n"
                    "create \"i_reactor:b, fleet\"\n"          // quotes keep working
                    "create \"i_reactor:c\",   \"depot\"\n"    // quoted parts inside the rest
                    "join i_reactor:a my \"own\"  group  \n"  // the blanks at the end dropped
                    "members fleet\n"
                    "members depot\n"
                    "groups\n"
                    "load a file.prca\n"                     // not the last argument: still two words
                    "groups extra\n"),                        // a command without arguments takes none
            "i_reactor:a\ni_reactor:b\ni_reactor:c\nok\n"
            "i_reactor:a\ni_reactor:b\n"
            "i_reactor:a\ni_reactor:c\n"
            "all\ndepot\nfleet\nmy own  group\n"
            "error: usage: load FILE [start]\n"
            "error: usage: groups\n");
}

TEST_F(ConsoleCommands, SendDeliversAnyNumberAndPrintsTheResult) {
  struct t_row {
    const char* command;
    const char* answer;
  };
  const t_row rows[] = {
      {"create i_reactor:a", "i_reactor:a\n"},
      {"send i_reactor:a 200", "res_unhandled\n"},  // a number nobody handles
      {"send i_reactor:a 100", "res_failed\n"},     // the demo's reading, which needs an argument
      {"send i_reactor:a 3", "i_reactor:a: output 2\nres_ok\n"},
      {"send i_reactor:a 4", "res_ok\n"},
      {"send i_reactor:a -7", "res_unhandled\n"},
      {"send i_reactor:a 19", "res_failed\n"},  // the count below 0
      {"send i_reactor:a 18", "res_ok\n"},
      {"send i_objman:obj_man 3", "error: res_failed: no object i_objman:obj_man\n"},
      {"send i_none:x 7", "error: res_failed: no object i_none:x\n"},
      {"send i_reactor:a", "error: usage: send OBJECT NUMBER\n"},
      {"send i_reactor:a 2147483648", "error: usage: send OBJECT NUMBER (a whole number from -2147483648 to 2147483647)\n"},
      {"send i_reactor:a 7 8", "error: usage: send OBJECT NUMBER (a whole number from -2147483648 to 2147483647)\n"},
      {"send i_reactor:a 0x10", "error: usage: send OBJECT NUMBER (a whole number from -2147483648 to 2147483647)\n"},
      {"send i_reactor:a 2",
       "error: res_failed: message 2 would delete the object and leave it in its groups; remove takes it out of all\n"},
      {"send i_reactor:a 5", "error: res_failed: message 5 needs its record (h_msg_save); save sends it\n"},
      {"send i_reactor:a 1", "error: res_failed: message 1 needs its record (h_msg_create); create sends it\n"},
      {"send i_reactor:a 0", "error: res_failed: message 0 needs its record (h_msg_module); send gives none\n"},
      {"send i_reactor:a 25", "error: res_failed: message 25 needs its record (h_msg_tag); send gives none\n"},
      {"run i_reactor:a", "i_reactor:a: output 3\nok\n"},  // still there, and ran once before
  };
  std::string script;
  std::string expected;
  for (const t_row& row : rows) {
    script += std::string(row.command) + "\n";
    expected += row.answer;
  }
  EXPECT_EQ(session(script), expected);
}

TEST_F(ConsoleCommands, GraphWritesTheGroupAsDotText) {
  const std::string graph_of_depot = graph_start("group depot") +
                                     "  o1 [label=\"i_crawler:bravo\\ndepot\"];\n"
                                     "  o2 [label=\"i_reactor:bravo\", color=gray50, fontcolor=gray50];\n"
                                     "  m1 [label=\"i_turret:bravo\\nnot found\", style=dashed, color=gray50, "
                                     "fontcolor=gray50];\n"
                                     "  o1 -> o2 [style=bold, color=red];\n"
                                     "  o1 -> m1 [style=dashed];\n"
                                     "}\n";
  EXPECT_EQ(session(program + "graph\ngraph depot\ngraph all graph.dot\ngraph nogroup\n"),
            "ok\nok\n" + graph_of_all + graph_of_depot + "ok: 6 objects, 5 links in graph.dot\n" +
                "error: res_not_found: no group nogroup\n");
  EXPECT_EQ(folder.read("graph.dot"), graph_of_all) << "a FILE of another ending gets the same text";
}

// Names that DOT would read as the end of a string or an escape are escaped: a group named with
// quotes, a backslash and a control byte, and a link whose groups make it more than a name.
TEST_F(ConsoleCommands, GraphEscapesEveryNameItQuotes) {
  EXPECT_EQ(session("create i_reactor:a\n"
                    "join i_reactor:a say \"\\\"hi\\\"\" \\N\x01\n"
                    "create \"i_crawler:b, depot\"\n"
                    "graph all\n"),
            "i_reactor:a\nok\ni_crawler:b\n" + graph_start("group all") +
                "  o1 [label=\"i_crawler:b\\ndepot\"];\n"
                "  o2 [label=\"i_editmode:editmode\"];\n"
                "  o3 [label=\"i_reactor:a\\nsay \\\"hi\\\" \\\\N\\\\x01\"];\n"
                "  m1 [label=\"i_reactor:b\\nnot found\", style=dashed, color=gray50, fontcolor=gray50];\n"
                "  m2 [label=\"i_turret:b\\nnot found\", style=dashed, color=gray50, fontcolor=gray50];\n"
                "  o1 -> m1 [style=\"bold,dashed\", color=red];\n"
                "  o1 -> m2 [style=dashed];\n"
                "}\n");
}

// The picture: the file name reaches dot as it is, never through a shell.
TEST_F(ConsoleCommands, GraphDrawsASvgPictureWhereDotIsInstalled) {
  if (!dot_installed()) GTEST_SKIP() << "Graphviz's dot is not installed";
  const std::string file = "all; echo $(x) `y`.svg";
  EXPECT_EQ(session(program + "graph all " + file + "\n"), "ok\nok\nok: 6 objects, 5 links in " + file + "\n");
  ASSERT_TRUE(folder.has(file));
  const std::string picture = folder.read(file);
  EXPECT_NE(picture.find("<svg"), std::string::npos);
  for (const char* label : {">i_crawler:alpha<", ">i_turret:bravo<", ">not found<", ">group all<"})
    EXPECT_NE(picture.find(label), std::string::npos) << label;
}

#ifndef _WIN32
// FILE is written only as a regular file, whole: a FIFO in its place gets nothing and holds
// nothing up, for the DOT text and for a picture alike.
TEST_F(ConsoleCommands, GraphOntoAFifoIsRefusedWithoutWaiting) {
  for (const char* file : {"graph.dot", "graph.svg"})
    ASSERT_EQ(mkfifo((folder.path() / file).c_str(), 0666), 0) << file;
  t_temp_folder fake;
  fake.write("dot", "#!/bin/sh\n"
                    "while [ \"$1\" != -o ]; do shift; done\n"
                    "echo '<svg/>' > \"$2\"\n");
  fs::permissions(fake.path() / "dot", fs::perms::owner_all);
  t_environment_variable path{"PATH", (fake.path().string() + ":/usr/bin:/bin").c_str()};
  const std::string output = session(program + "graph all graph.dot\ngraph all graph.svg\ngroups\n");
  EXPECT_EQ(output.substr(0, 6), "ok\nok\n") << output;
  for (const char* file : {"graph.dot", "graph.svg"})
    EXPECT_NE(output.find(std::string("error: res_failed: cannot write ") + file + ": " + file + " is not a regular file\n"),
              std::string::npos)
        << output;
  EXPECT_NE(output.find("\nall\ndepot\n"), std::string::npos) << "the session went on: " << output;
  for (const char* file : {"graph.dot", "graph.svg"}) EXPECT_TRUE(fs::is_fifo(folder.path() / file)) << file;
}

// A dot that never ends is ended at the time limit (VEK1_DOT_SECONDS) and reaped; the answer
// says so, and the console answers the next command.
TEST_F(ConsoleCommands, DotThatNeverEndsIsEndedAtTheTimeLimit) {
  t_temp_folder fake;
  fake.write("dot", "#!/bin/sh\necho $$ > \"" + (fake.path() / "dot.pid").string() + "\"\nexec sleep 600\n");
  fs::permissions(fake.path() / "dot", fs::perms::owner_all);
  t_environment_variable path{"PATH", (fake.path().string() + ":/usr/bin:/bin").c_str()};
  t_environment_variable limit{"VEK1_DOT_SECONDS", "1"};
  t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
  ASSERT_TRUE(engine.started());
  std::string expected;
  expect_answer(engine, folder, "deps i_turret:alpha", "ok\n", expected);
  expect_answer(engine, folder, "graph all slow.svg",
                "error: cannot draw slow.svg: dot did not finish within 1 s and was ended\n", expected);
  const std::string pid = fake.read("dot.pid");
  ASSERT_FALSE(pid.empty());
  const fs::path process = fs::path("/proc") / pid.substr(0, pid.find('\n'));
  EXPECT_FALSE(fs::exists(process)) << "dot is still there, running or unreaped: " << process;
  expect_answer(engine, folder, "groups", "all\n", expected);
  EXPECT_FALSE(folder.has("slow.svg"));
  ASSERT_TRUE(engine.write("quit\n"));
  EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
}

#endif

// Without dot on the search path the engine runs on, says what to do instead, and writes no file.
TEST_F(ConsoleCommands, GraphWithoutDotSaysSoAndTheSessionGoesOn) {
#ifdef _WIN32
  // The engine finds its own libraries through PATH: there it stays, and dot must be missing.
  if (dot_installed()) GTEST_SKIP() << "Graphviz's dot is installed";
#else
  t_temp_folder empty;
  t_environment_variable path{"PATH", empty.path().string().c_str()};
#endif
  const std::string output = session(program + "graph all demo.png\ngroups\n");
  const std::string said = "ok\nok\nerror: cannot draw demo.png: Graphviz's dot is not installed (";
  const std::string then = "); a FILE of another ending gets the DOT text\nall\ndepot\n";
  EXPECT_EQ(output.rfind(said, 0), 0u) << output;
  EXPECT_TRUE(output.size() > said.size() + then.size() && output.ends_with(then)) << output;
#ifndef _WIN32
  EXPECT_EQ(output.substr(said.size(), output.size() - said.size() - then.size()), "No such file or directory");
#endif
  EXPECT_FALSE(folder.has("demo.png"));
}

}  // namespace
