// The cache listing on what only POSIX sets up here: a FIFO and a device in place of a file, and
// a length the file holds that the process cannot take (a limit on its address space).
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "address_limit_posix.h"
#include "support/child_posix.h"
#include "tool_fixture.h"
#include "tools/cache_listing.h"

using namespace cache_bytes;

namespace {

class ListingPosix : public tool_test {};

TEST_F(ListingPosix, FifoAndDeviceAreRefusedWithoutWaiting) {
  ASSERT_EQ(mkfifo((ws.path() / "fifo.prc").c_str(), 0666), 0);
  std::filesystem::create_symlink("/dev/null", ws.path() / "null.prc");
  for (const char* file : {"fifo.prc", "null.prc"}) {
    std::string output;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_tool(file, output), 1) << file;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30)) << file;
    EXPECT_NE(output.find(std::string(file) + " is a FIFO, a device or a socket"), std::string::npos) << output;
    EXPECT_EQ(output.find("bytes"), std::string::npos) << output;
  }
}

// A 32-bit process finds no room for a start descriptor of 0x70000000 bytes; this one meets the
// same failure under a limit of its address space. The listing reports it like any other fault.
TEST_F(ListingPosix, StartDescriptorTooLargeForTheProcessIsReportedWithStatusOne) {
#ifdef VEK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  write("huge.prc", header(1) + u32(0x70000000));
  std::filesystem::resize_file(ws.path() / "huge.prc", 16 + 0x70000000ull);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    limit_address_space(256u << 20);
    try {
      std::ifstream in(ws.path() / "huge.prc", std::ios::binary);
      std::ostringstream out;
      const int status = list_cache_file(in, "huge.prc", out);
      const bool said = out.str().find("start descriptor: a string is longer than this process can hold in memory") !=
                        std::string::npos;
      _exit(said ? status : 50);
    } catch (...) {
      _exit(100);
    }
  }
  EXPECT_EQ(test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(60)), 1)
      << "100: the listing let the allocation failure out; 50: it did not say why";
#endif
}

// The inspector streams: a well-formed file of a million blocks, each linked to the next, is
// listed and drawn by the installed program under a 600 MB limit of its address space, which
// holding the file's objects, their listing or their graph whole would pass.
TEST_F(ListingPosix, MillionBlocksAreListedAndDrawnUnderSixHundredMegabytes) {
#ifdef VEK_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  constexpr uint32_t blocks = 1000000;
  const auto name = [](uint32_t i) { return "i_s:b" + std::to_string(i); };
  std::string bytes = header(blocks) + item("");
  bytes.reserve(48u * blocks);
  for (uint32_t i = 1; i <= blocks; ++i)
    bytes += block(name(i), u32(1) + item(i < blocks ? name(i + 1) : std::string("i_s:gone")));
  write("million.prc", bytes);
  bytes = std::string();

  const auto run_limited = [this](const std::vector<std::string>& arguments, const char* out) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      rlimit limit{600u << 20, 600u << 20};
      const int output = open((ws.path() / out).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errors = open((ws.path() / "errors.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (output < 0 || errors < 0 || dup2(output, 1) < 0 || dup2(errors, 2) < 0 ||
          chdir(ws.path().c_str()) != 0 || setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(90);
      std::vector<char*> argv{const_cast<char*>(VEK_CACHE_TOOL)};
      for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(VEK_CACHE_TOOL, argv.data());
      _exit(91);
    }
    return test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::minutes(4));
  };

  EXPECT_EQ(run_limited({"million.prc"}, "listing.txt"), 0) << read("errors.txt");
  const std::string listing = read("listing.txt");
  EXPECT_NE(listing.find("well formed: 1000000 blocks, "), std::string::npos) << listing.substr(listing.size() - 200);

  EXPECT_EQ(run_limited({"--dot", "million.prc"}, "graph.dot"), 0) << read("errors.txt");
  std::ifstream graph(ws.path() / "graph.dot");
  uint32_t nodes = 0;
  uint32_t resolved = 0;
  uint32_t missing = 0;
  std::string line;
  std::string last;
  for (; std::getline(graph, line); last = line) {
    if (line.find(" -> o") != std::string::npos) ++resolved;
    else if (line.find(" -> \"not found i_s:gone\"") != std::string::npos) ++missing;
    else if (line.rfind("  o", 0) == 0) ++nodes;
  }
  EXPECT_EQ(nodes, blocks);
  EXPECT_EQ(resolved, blocks - 1) << "every link but the last finds the next block";
  EXPECT_EQ(missing, 1u);
  EXPECT_EQ(last, "}");
  const std::string head = read("graph.dot").substr(0, 4096);
  EXPECT_NE(head.find("  o1 [label=\"i_s:b1\"];\n"), std::string::npos) << head;
#endif
}

}  // namespace
