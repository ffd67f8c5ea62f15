// The private folder of the POSIX semaphore: what another user owns or could write is refused.
// (Windows keeps named semaphores in the kernel.)
#include "platform/platform.h"
#include "support.h"
#include "support/public_temp_posix.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace test_support;
using platform::h_semaphore;

namespace {

// Checks that the semaphore refuses a folder or a presence file which another user owns or can
// reach. Most cases point XDG_RUNTIME_DIR at a prepared folder and try to create a semaphore
// there; the last one runs the helper as another user against the fallback folder in /tmp. This
// user id serves as the other user, and giving files to it needs root, so some cases run only as
// root.
constexpr uid_t nobody = 65534;

// Tries to create a semaphore with XDG_RUNTIME_DIR set to `folder`; the refusal text, or "".
std::string refusal_in(const std::string& folder) {
  t_environment_variable runtime("XDG_RUNTIME_DIR", folder.c_str());
  std::string error;
  h_semaphore semaphore = h_semaphore::create(unique_name("vek_folder"), 0, 1, &error);
  // A refusal that leaves the error empty gets a text of its own, so "" can only mean that the
  // semaphore was created.
  return semaphore ? "" : error.empty() ? "refused without text" : error;
}

}  // namespace

TEST(SemaphoreFolder, FolderOpenToOtherUsersIsRefused) {
  struct t_row {
    mode_t mode;
    bool refused;
  };
  // 0750 opens the folder to the group alone and 0705 to others alone, so a check of just one of
  // the two would fail a row.
  for (const t_row row : {t_row{0700, false}, t_row{0750, true}, t_row{0705, true}, t_row{0777, true}}) {
    t_temp_folder folder;
    ASSERT_EQ(chmod(folder.path().c_str(), row.mode), 0);
    const std::string refusal = refusal_in(folder.path().string());
    if (row.refused) EXPECT_NE(refusal.find("open to other users"), std::string::npos) << std::oct << row.mode << ": " << refusal;
    else EXPECT_EQ(refusal, "") << std::oct << row.mode;
  }
}

TEST(SemaphoreFolder, FolderOfAnotherUserIsRefused) {
  t_temp_folder folder;
  // With the mode private, the owner is the only possible reason for refusing this folder.
  ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
  // Root can give a folder away; anyone else finds one that root owns.
  std::string foreign = "/";
  // Without root the test uses "/", which others can normally read as well, so the refusal must
  // name the owner ahead of the mode.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder.path().c_str(), nobody, nobody), 0);
    foreign = folder.path().string();
  }
  EXPECT_NE(refusal_in(foreign).find("belongs to user"), std::string::npos) << refusal_in(foreign);
}

struct t_planted {
  const char* what;
  bool (*plant)(const std::string& file);
};

// A presence file planted in the folder before the semaphore is made: both create and open refuse.
void expect_refused(const t_planted& row) {
  const std::string name = unique_name("vek_planted");
  t_temp_folder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0700), 0);
  ASSERT_TRUE(row.plant(folder / (name + ".sem"))) << row.what;
  const std::string where = folder.path().string();
  t_environment_variable runtime("XDG_RUNTIME_DIR", where.c_str());
  std::string error;
  EXPECT_FALSE(h_semaphore::create(name, 0, 1, &error)) << row.what;
  EXPECT_FALSE(h_semaphore::open_existing(name)) << row.what;
  EXPECT_FALSE(error.empty()) << row.what;
}

TEST(SemaphoreFolder, PlantedFilesInTheFolderAreRefused) {
  const t_planted rows[] = {
      {"a presence file open to others",
       [](const std::string& file) { return write_file(file, ""), chmod(file.c_str(), 0666) == 0; }},
      {"a symbolic link", [](const std::string& file) { return symlink("/dev/null", file.c_str()) == 0; }},
  };
  for (const t_planted& row : rows) expect_refused(row);
}

TEST(SemaphoreFolder, PresenceFileOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make a file that another user owns";
  expect_refused({"a presence file of another user", [](const std::string& file) {
                    return write_file(file, ""), chmod(file.c_str(), 0600) == 0 && chown(file.c_str(), nobody, nobody) == 0;
                  }});
}

// A user that has no account and whose folder /tmp/vek1-<uid> does not exist (an engine once run
// as some user leaves its folder behind), or 0.
uid_t user_without_folder() {
  for (uid_t uid = 61000; uid < 65000; ++uid)
    if (getpwuid(uid) == nullptr && !fs::exists(fs::symlink_status("/tmp/vek1-" + std::to_string(uid)))) return uid;
  return 0;
}

// Without XDG_RUNTIME_DIR the folder is /tmp/vek1-<uid>, which anyone could create first. This runs
// the helper as another user against folders that root planted there.
TEST(SemaphoreFolder, TemporaryFolderPlantedByAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the helper as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to run the helper as another user";
  const uid_t user = user_without_folder();
  ASSERT_NE(user, 0u) << "every user from 61000 to 64999 has a folder in /tmp";
  const std::string id = std::to_string(user);
  const std::string planted = "/tmp/vek1-" + id;

  // A copy of the helper that the user may run, in a folder the user may not write.
  t_public_temp reachable;
  t_temp_folder folder;
  ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
  const std::string helper = folder / "helper";
  fs::copy_file(helper_path(), helper);
  ASSERT_EQ(chmod(helper.c_str(), 0755), 0);
  t_environment_variable runtime("XDG_RUNTIME_DIR", nullptr);
  auto run_as_other = [&] {
    const std::string parameters = "--reuid=" + id + " --regid=" + id + " --clear-groups " + helper + " create " +
                                   unique_name("vek_other");
    const std::string where = folder.path().string();
    std::string error;
    platform::t_process process = platform::launch("setpriv", platform::launch_keep_process, &parameters,
                                                   nullptr, &where, nullptr, 0, &error);
    EXPECT_NE(process, nullptr) << error;
    uint32_t exit_code = 99;
    EXPECT_EQ(platform::wait_process(process, process_time_limit_ms, &exit_code), platform::t_wait_result::signalled);
    platform::close_process(process);
    return exit_code;
  };

  EXPECT_EQ(run_as_other(), 0u) << "with no folder planted, the user makes its own";
  fs::remove_all(planted);

  struct t_row {
    const char* what;
    uid_t owner;
    mode_t mode;
  };
  for (const t_row row : {t_row{"owned by root", 0, 0700}, t_row{"open to everyone", user, 0777}}) {
    ASSERT_EQ(mkdir(planted.c_str(), 0700), 0);
    ASSERT_EQ(chown(planted.c_str(), row.owner, row.owner), 0);
    ASSERT_EQ(chmod(planted.c_str(), row.mode), 0);
    EXPECT_EQ(run_as_other(), 4u) << "a planted folder " << row.what << " must be refused";
    fs::remove_all(planted);
  }
}
