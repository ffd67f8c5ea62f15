// Hostile module folders against the real engine, on every platform: each row a fresh folder, a
// command line, the exit status and report it must end with, and the time within which it must
// end (a hung engine holds the single-instance semaphore, so every later start would wait).
#include "engine.h"

using namespace engine_test;

namespace {

struct t_hostile {
  const char* name;
  void (*set_up)(const t_fixture_folder&);
  const char* command_line;
  int status;
  int code;                     // of the report; -1: none
  const char* log_prefix;       // the fixture log lines with this prefix must be log_lines
  std::vector<std::string> log_lines;
  std::chrono::milliseconds limit;
};

// Generous: under Wine the first programs started in a fresh prefix can take many seconds.
constexpr std::chrono::milliseconds hang_limit{process_time_limit_ms};

void PrintTo(const t_hostile& row, std::ostream* out) { *out << row.name; }

template <const char* how>
void thrower_before_alpha(const t_fixture_folder& folder) {
  folder.place_fixture(std::string("fixture_factory_throws_") + how, "bin/thrower.dll");
  folder.place_fixture("fixture_alpha", "bin/zeta.dll");
}
constexpr char except[] = "except", subclass[] = "subclass", own[] = "own", result[] = "result";

void hostile(const t_fixture_folder& folder) { folder.place_fixture("fixture_hostile", "bin/hostile.dll"); }

const t_hostile rows[] = {
    // The scan's error reaches the report with its code, from a library that is gone by then.
    {"GetFactoryThrowsAnEngineError", thrower_before_alpha<except>, "i_runner:ok", 1, 12, "unload factory",
     {"unload factory_throws_except"}, hang_limit},
    {"GetFactoryThrowsTheModulesOwnSubclass", thrower_before_alpha<subclass>, "i_runner:ok", 1, 13, "unload factory",
     {"unload factory_throws_subclass"}, hang_limit},
    {"GetFactoryThrowsAClassOfTheModulesOwn", thrower_before_alpha<own>, "i_runner:ok", 1, 0, "unload factory",
     {"unload factory_throws_own"}, hang_limit},
    {"GetFactoryThrowsAResult", thrower_before_alpha<result>, "i_runner:ok", 0, -1, "run",
     {"run alpha i_runner:ok"}, hang_limit},
    // Every object goes at the shutdown, however deep the chain of own groups.
    {"ChainOfOwnGroups30000Deep", hostile, "i_chain:30000", 0, -1, "destroy hostile i_chain",
     {"destroy hostile i_chain:30000"}, hang_limit},
    // Quadratic in the groups it would take most of a minute here.
    {"ObjectIn300000Groups", hostile, "i_groups:300000", 0, -1, "destroy hostile i_link",
     {"destroy hostile i_link:member"}, std::chrono::seconds(20)},
    {"ModuleTriesToMakeTheManagerFreeItself", hostile, "i_manager_abuse:x", 0, -1, "manager",
     {"manager add 2 2 destroy 3"}, hang_limit},
    // Errors during the shutdown: the report comes after every module is unloaded.
    {"ShutdownErrorFromObjectRemoved", hostile, "i_shutdown:removal", 1, 5, "unload", {"unload hostile"},
     hang_limit},
    {"ShutdownErrorFromADestructor", hostile, "i_shutdown:destructor", 1, 6, "unload", {"unload hostile"},
     hang_limit},
    {"ShutdownKeepsItsFirstError", hostile, "i_shutdown:both", 1, 6, "unload", {"unload hostile"},
     hang_limit},
    {"ShutdownAfterAFatalErrorKeepsThatError", hostile, "i_shutdown:both_code9", 1, 9, "unload", {"unload hostile"},
     hang_limit},
};

class Hostile : public EngineTest, public testing::WithParamInterface<t_hostile> {};

TEST_P(Hostile, EndsAsItMust) {
  const t_hostile& row = GetParam();
  t_fixture_folder folder;
  row.set_up(folder);
  t_engine engine(folder, row.command_line);
  const int status = engine.exit_status(row.limit);
  ASSERT_NE(status, -1) << "still running after " << row.limit.count() << " ms";
  EXPECT_EQ(status, row.status);
  if (row.code < 0) {
    EXPECT_FALSE(folder.has("last_bug.txt"));
  } else {
    EXPECT_EQ(folder.read("last_bug.txt").substr(0, 15), report_start(row.code));
  }
  EXPECT_EQ(folder.log_of(row.log_prefix), row.log_lines);
  for (const std::string& line : folder.log_of(""))
    EXPECT_EQ(line.find(" after report"), std::string::npos) << "the report came before: " << line;
}

INSTANTIATE_TEST_SUITE_P(Rows, Hostile, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<t_hostile>& info) { return std::string(info.param.name); });

}  // namespace
