// The real engine's fatal report on POSIX: the end of a run in a folder that takes no files. (A
// read-only attribute on a Windows folder does not stop new files in it.)
#include <unistd.h>

#include "engine.h"
#include "support/public_temp_posix.h"

using namespace engine_test;

namespace {

using Engine = EngineTest;

// The program that runs another as the unprivileged user nobody, or empty.
std::string unprivileged_runner() {
  for (const char* candidate : {"/usr/bin/setpriv", "/bin/setpriv"})
    if (access(candidate, X_OK) == 0) return candidate;
  return {};
}

// The process ends in the report all the same when the folder takes no files: none is written,
// and the viewer is started anyway.
TEST_F(Engine, ReadOnlyFolderGetsNoFilesButTheViewerStartsAndTheStatusIsOne) {
  const bool root = geteuid() == 0;
  const std::string runner = root ? unprivileged_runner() : engine_path;
  if (runner.empty()) GTEST_SKIP() << "running as root without setpriv: no unprivileged user to run the engine as";
  const uid_t nobody = 65534;

  // The viewer's record and the semaphore go to a folder the engine's user can write to, in one
  // that user may enter.
  t_public_temp reachable;
  t_temp_folder writable;
  if (root) {
    ASSERT_EQ(chown(writable.path().c_str(), nobody, nobody), 0);
  }
  fs::permissions(writable.path(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string record = writable / "record.txt";
  t_environment_variable record_variable("VEK_RECORD_TO", record.c_str());
  t_environment_variable runtime_variable("XDG_RUNTIME_DIR", writable.path().c_str());

  t_fixture_folder folder;
  fs::create_directories(folder / "bin");
  fs::permissions(folder.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec,
                  fs::perm_options::replace);
  const std::string leading = root ? "--reuid=65534 --regid=65534 --clear-groups -- " + engine_path + " " : "";
  t_engine engine(folder, "", runner, leading);
  EXPECT_EQ(engine.exit_status(), 1);
  EXPECT_FALSE(folder.has("build.txt"));
  EXPECT_FALSE(folder.has("last_bug.txt"));
  ASSERT_TRUE(wait_for_file(record));
  EXPECT_EQ(read_file(record), "last_bug.txt\n") << "the viewer gets the name, and finds no file";
}

}  // namespace
