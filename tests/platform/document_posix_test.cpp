// Showing the fatal report on POSIX: the rest of the viewer chain, after VEK1_VIEWER. (Windows
// has Notepad there, which needs a desktop that the Wine test prefix does not have.)
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace test_support;

namespace {

// No viewer and no graphical session, unless a test sets one.
struct t_plain_session {
  t_environment_variable viewer{"VEK1_VIEWER", nullptr};
  t_environment_variable display{"DISPLAY", nullptr};
  t_environment_variable wayland{"WAYLAND_DISPLAY", nullptr};
};

}  // namespace

// Also when VEK1_VIEWER names a viewer that cannot be started: the report is not lost.
TEST(Document, GraphicalSessionOpensTheReportWithXdgOpen) {
  for (const char* unusable : {"", "vek1-no-such-viewer", "/nonexistent/viewer", "not-executable"}) {
    t_plain_session session;
    t_temp_folder folder;
    fs::create_directory(folder.path() / "bin");
    ASSERT_EQ(symlink(helper_path().c_str(), (folder / "bin/xdg-open").c_str()), 0);
    const std::string path = (folder.path() / "bin").string() + ":" + getenv("PATH");
    t_environment_variable search("PATH", path.c_str());
    const std::string display = "wayland-0";
    t_environment_variable graphical("WAYLAND_DISPLAY", display.c_str());
    std::string viewer = unusable;
    if (viewer == "not-executable") {
      viewer = folder / "bin/viewer";
      write_file(viewer, "#!/bin/sh\n");
    }
    t_environment_variable chosen("VEK1_VIEWER", viewer.c_str());
    const std::string report = folder / "last_bug.txt";
    write_file(report, "report");

    ASSERT_TRUE(platform::show_document(report)) << unusable;
    ASSERT_TRUE(wait_for_file(report + ".seen")) << unusable;
    EXPECT_EQ(read_file(report + ".seen"), "xdg-open\n" + report) << unusable;
  }
}

TEST(Document, WithoutViewerOrSessionTheReportGoesToStandardError) {
  t_plain_session session;
  t_temp_folder folder;
  const std::string report = folder / "last_bug.txt";
  const std::string content = "0007:  Error:\r\nProgram cache damaged, objects linked incorrectly.\r\n";
  write_file(report, content);

  const std::string captured = folder / "stderr.txt";
  const int saved = dup(2);
  const int file = open(captured.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(file, 0);
  dup2(file, 2);
  const bool shown = platform::show_document(report);
  dup2(saved, 2);
  close(file);
  close(saved);

  EXPECT_TRUE(shown);
  EXPECT_EQ(read_file(captured), content);
}
