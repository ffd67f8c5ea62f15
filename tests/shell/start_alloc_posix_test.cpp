// A failed allocation anywhere in the engine's run (the crash report's set-up, the single-instance
// handshake, the settings, the scan, the main object's creation, the run and the shutdown): each
// allocation in turn is made to fail in the real engine, which then ends through the fatal report
// with status 1 and the report of code 0, never through abort; or, where the allocation only
// spared work, runs to its normal end. No file it writes is cut short. The sanitizers' build
// checks that nothing is left unfreed at each end.
#include "engine.h"

using namespace engine_test;

namespace {

using StartAllocation = EngineTest;

const std::string failing_engine = VEK_FAILING_ENGINE;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(StartAllocation, EveryFailedAllocationOfARunEndsInTheFatalReportWithStatusOne) {
  t_fixture_folder folder;
  folder.place_fixture("fixture_crash_none", "bin/none.dll");
  folder.write("nothing.txt", "");
  const fs::path record = viewer_record(folder.path());
  uint64_t failures = 0;
  for (uint64_t n = 1;; ++n) {
    const t_environment_variable fail_at("VEK_FAIL_AT", std::to_string(n).c_str());
    std::error_code ignored;
    for (const char* file : {"last_bug.txt", "build.txt"}) fs::remove(folder / file, ignored);
    fs::remove(record, ignored);
    std::string error;
    const int status = run_piped(failing_engine, "i_crash:x", folder.path().string(), folder / "nothing.txt",
                                 folder / "output.txt", folder / "errors.txt", process_time_limit_ms, &error);
    wait_for_viewer(folder.path(), record, status);
    const std::string errors = folder.read("errors.txt");
    const bool failed = contains(errors, VEK_FAILED_MARK);
    // The sanitizers end a process whose memory is lost or misused with status 1 too.
    EXPECT_FALSE(contains(errors, "Sanitizer")) << "allocation " << n << ": " << errors;
    if (folder.has("build.txt")) {
      EXPECT_EQ(folder.read("build.txt"), expected_build_file()) << "allocation " << n;
    }
    if (status == 0) {
      EXPECT_FALSE(folder.has("last_bug.txt")) << "allocation " << n;
      EXPECT_TRUE(folder.has("build.txt")) << "allocation " << n;
    } else {
      EXPECT_EQ(status, 1) << "allocation " << n << " " << error << ": " << errors;
      EXPECT_EQ(folder.has("last_bug.txt") ? folder.read("last_bug.txt") : "(none)", report_of_code.at(0))
          << "allocation " << n;
    }
    // However the run ended, its copies folder went with it: one left unmarked would stay for good.
    for (const auto& entry : fs::directory_iterator(runtime.path()))
      EXPECT_NE(entry.path().filename().string().rfind("vek1-modules-", 0), 0u) << "allocation " << n << ": " << entry.path();
    if (HasFailure()) break;
    // Past the last allocation: the run was whole.
    if (!failed) break;
    if (status == 1) ++failures;
  }
  EXPECT_GT(failures, 0u);
}

}  // namespace
