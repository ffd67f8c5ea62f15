// Showing the fatal report through the viewer that VEK1_VIEWER names, on every platform.
#include "platform/platform.h"
#include "support.h"

#include <gtest/gtest.h>

using namespace test_support;

// The viewer gets the path as its one argument, spaces and all, and nobody waits for it; it comes
// before a graphical session.
TEST(Document, ViewerFromTheEnvironmentGetsTheFileAndIsNotWaitedFor) {
  for (const char* subfolder : {"", "with space"}) {
    t_temp_folder folder;
    fs::create_directories(folder.path() / subfolder);
    const std::string report = (folder.path() / subfolder / "last_bug.txt").string();
    write_file(report, "0010:  Error:\r\n");
    const std::string viewer = helper_path();
    t_environment_variable chosen("VEK1_VIEWER", viewer.c_str());
    const std::string display = ":0";
    t_environment_variable graphical("DISPLAY", display.c_str());

    std::string error;
    ASSERT_TRUE(platform::show_document(report, &error)) << error;
    EXPECT_FALSE(fs::exists(report + ".done")) << "the viewer must not be waited for";
    EXPECT_EQ(read_when_written(report + ".seen"), fs::path(viewer).filename().string() + "\n" + report);
  }
}
