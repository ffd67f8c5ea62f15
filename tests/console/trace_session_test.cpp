// The trace through the real engine: a scripted console session whose events each trace category
// reports on standard error, nothing without VEK1_TRACE, and a list of categories that selects
// only those. And the console's answer to a load that fails in a damaged file.
#include <sstream>
#include <vector>

#include "console_fixture.h"
#include "object/stream.h"

using namespace console_test;

namespace {

class TraceSession : public ConsoleTest {
protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    folder.place_fixture("fixture_alpha", "bin/alpha.dll");  // makes objects that refuse themselves
  }

  // A session that meets one event of each category after the scan; its trace lines.
  std::vector<std::string> traced(const char* setting) {
    t_environment_variable asked("VEK1_TRACE", setting);
    session("create i_nothing:x\n"
            "create i_refused:r\n"
            "create i_reactor:alpha\n"
            "create i_crawler:alpha\n"
            "link\n"
            "save s.prca\n"
            "remove i_crawler:alpha\n"
            "remove i_reactor:alpha\n"
            "load s.prca\n"
            "load s.prca\n"
            "load missing.prca\n");
    return trace_lines();
  }

  // What the engine wrote on standard error, line by line, without the line ends (a C run-time
  // on Windows writes "\r\n" in text mode).
  std::vector<std::string> trace_lines() const {
    std::istringstream text(folder.read("errors.txt"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  static std::vector<std::string> of_kind(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::string> chosen;
    for (const auto& line : lines)
      if (line.rfind("vek1: " + kind + " ", 0) == 0) chosen.push_back(line);
    return chosen;
  }
};

const std::vector<std::string> create_lines = {
    "vek1: create i_nothing:x: no factory makes i_nothing",
    "vek1: create i_refused:r: the factory of module alpha refused it (flags 4)",
};
const std::vector<std::string> link_lines = {
    "vek1: link i_crawler:alpha: i_turret:alpha does not resolve",
};
// The crawler's block holds its link block of two names (41 bytes) and two state words, the
// reactor's an empty link block and two state words.
const std::vector<std::string> cache_lines = {
    "vek1: cache s.prca: block 1 of 2 (i_crawler:alpha) at offset 16, size 49: loaded",
    "vek1: cache s.prca: block 2 of 2 (i_reactor:alpha) at offset 92, size 12: loaded",
    "vek1: cache s.prca: block 1 of 2 (i_crawler:alpha) at offset 16, size 49: skipped: the object read none of its 49 "
    "bytes (an object found already made reads none)",
    "vek1: cache s.prca: block 2 of 2 (i_reactor:alpha) at offset 92, size 12: skipped: the object read none of its 12 "
    "bytes (an object found already made reads none)",
    "vek1: cache missing.prca: failed: no regular file that can be opened for reading",
};

TEST_F(TraceSession, EachCategoryReportsItsEventsAndAListSelectsOnlyThose) {
  const std::vector<std::string> everything = traced("1");
  EXPECT_EQ(of_kind(everything, "create"), create_lines);
  EXPECT_EQ(of_kind(everything, "link"), link_lines);
  EXPECT_EQ(of_kind(everything, "cache"), cache_lines);
  const std::vector<std::string> modules = of_kind(everything, "module");
  EXPECT_EQ(modules.size(), 4u);  // the console, the two demo modules and the fixture
  for (const auto& line : modules)
    EXPECT_EQ(line.rfind("vek1: module " + platform::file_system_path("bin\\"), 0), 0u) << line;
  EXPECT_EQ(everything.size(), create_lines.size() + link_lines.size() + cache_lines.size() + modules.size());

  EXPECT_EQ(traced(nullptr), std::vector<std::string>{});
  EXPECT_EQ(traced("0"), std::vector<std::string>{});
  EXPECT_EQ(traced("link"), link_lines);
  std::vector<std::string> create_and_cache = create_lines;
  create_and_cache.insert(create_and_cache.end(), cache_lines.begin(), cache_lines.end());
  EXPECT_EQ(traced(" cache,create "), create_and_cache);
  EXPECT_EQ(traced("scan"), modules);
}

// The link step ends at a critical link that does not resolve: the trace names it before the
// sync failure's report, and names no link after it.
TEST_F(TraceSession, ACriticalLinkIsNamedBeforeTheSyncFailure) {
  t_environment_variable asked("VEK1_TRACE", "link");
  session("create i_crawler:beta\nlink\n");
  EXPECT_EQ(trace_lines(), std::vector<std::string>{"vek1: link i_crawler:beta: i_reactor:beta does not resolve "
                                                    "(critical: the link step ends in a sync failure)"});
}

using ConsoleLoad = ConsoleTest;

// A file cut inside its only block's data: the block's size runs past the end of the file.
TEST_F(ConsoleLoad, AFailedLoadNamesTheBlockItsDescriptorOffsetAndWhy) {
  std::ostringstream file;
  write_u32(file, 0x41435250);
  write_u32(file, 256);
  write_u32(file, 1);
  write_string(file, "");
  write_string(file, "i_reactor:x, fleet");  // the block at 16
  write_u32(file, 2);
  write_u32(file, 12);  // S at 42, data at 46
  write_u32(file, 0);
  folder.write("cut.prca", file.str());
  EXPECT_EQ(session("load cut.prca\nload cut.prca start\n"),
            "error: res_failed: cannot load cut.prca: block 1 of 1 (i_reactor:x, fleet) at offset 16, size 12: its "
            "head: a block size runs past the end of the file (at offset 42)\n"
            "error: res_failed: cannot load cut.prca: block 1 of 1 (i_reactor:x, fleet) at offset 16, size 12: its "
            "head: a block size runs past the end of the file (at offset 42)\n");
}

}  // namespace
