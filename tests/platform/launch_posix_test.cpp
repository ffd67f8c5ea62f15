// The launch service on POSIX: a file that is no program opens as a document through xdg-open.
// (Windows opens documents by file association, which the test prefix does not register.)
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace test_support;
using platform::t_wait_result;

TEST(Launch, FileThatIsNoProgramOpensAsADocumentThroughXdgOpen) {
  t_temp_folder folder;
  fs::create_directory(folder.path() / "bin");
  ASSERT_EQ(symlink(helper_path().c_str(), (folder / "bin/xdg-open").c_str()), 0);
  const std::string path = (folder.path() / "bin").string() + ":" + getenv("PATH");
  t_environment_variable search("PATH", path.c_str());
  const std::string document = folder / "notes.txt";
  write_file(document, "notes");

  std::string error;
  platform::t_process process =
      platform::launch(document, platform::launch_keep_process, nullptr, nullptr, nullptr, nullptr, 1, &error);
  ASSERT_NE(process, nullptr) << error;
  EXPECT_EQ(platform::wait_process(process, process_time_limit_ms), t_wait_result::signalled);
  platform::close_process(process);
  EXPECT_EQ(read_file(document + ".seen"), "xdg-open\n" + document);
}
