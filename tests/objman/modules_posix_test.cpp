// Message 0 with a FIFO for a module file: refused at once, where the loader would wait for a
// writer forever.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "support/environment.h"
#include "workspace.h"

namespace {

TEST(LoadAfterStartPosix, RefusesAFifoAtOnce) {
  workspace ws;
  std::filesystem::create_directories(ws.path() / "spare");
  const std::string fifo = (ws.path() / "spare" / "fifo.dll").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  h_obj_man manager("", "mods");
  test_support::t_environment_variable asked("VEK1_TRACE", "1");
  testing::internal::CaptureStderr();
  auto loading = std::async(std::launch::async, [&manager] {
    h_msg_module record("fifo", "spare\\fifo.dll", &manager);
    return manager.dispatch(msg_load_module, &record);
  });
  if (loading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "message 0 waits on the FIFO";
    // A writer that comes and goes lets the loader's read end.
    const int writer = open(fifo.c_str(), O_WRONLY);
    if (writer >= 0) close(writer);
  }
  const core::t_result result = loading.get();
  const std::string trace = testing::internal::GetCapturedStderr();
  EXPECT_EQ(result, core::res_not_found);
  EXPECT_EQ(trace, "vek1: module spare/fifo.dll: refused: not a regular file\n");
  EXPECT_TRUE(manager.modules.empty());
}

}  // namespace
