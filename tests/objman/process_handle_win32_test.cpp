// Windows only: the launch handle is the process HANDLE itself, which a module may use with the
// system's own calls as well as with object/process_handle.h, whose declarations agree with
// <windows.h>.
#include "object/process_handle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "objman/h_obj_man.h"
#include "support/environment.h"
#include "support/recorder_path.h"
#include "support/wait_for_file.h"
#include "workspace.h"

using namespace test_support;

TEST(ProcessHandle, IsAProcessHandleForTheSystemsOwnCalls) {
  workspace ws;
  t_environment_variable record_to("VEK_RECORD_TO", nullptr);
  h_obj_man manager("", "bin");
  const std::string parameters = "one two three";
  void* process = manager.shell_execute(recorder_path(), 1, &parameters, nullptr, nullptr, nullptr, 1);
  ASSERT_NE(process, nullptr);
  EXPECT_NE(GetProcessId(process), 0u);
  ASSERT_EQ(WaitForSingleObject(process, process_time_limit_ms), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_NE(GetExitCodeProcess(process, &code), 0);
  EXPECT_EQ(code, 3u) << "the recorder ends with the number of its arguments";
  int32_t status = -1;
  EXPECT_EQ(vek_wait_process(process, 0, &status), process_ended);
  EXPECT_EQ(status, 3);
  EXPECT_NE(CloseHandle(process), 0);
}

TEST(ProcessHandle, NullIsNoProcess) {
  int32_t status = 7;
  EXPECT_EQ(vek_wait_process(nullptr, 0, &status), process_wait_failed);
  EXPECT_EQ(status, 7);
  vek_close_process(nullptr);
}
