// What a save may replace, where only POSIX can set it up: FIFOs with a reader, sockets, devices,
// symbolic links (dangling ones too), a file-size limit that would kill the process, and the
// read-only attribute where it binds (a user other than root).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cache_safety.h"
#include "support/child_posix.h"
#include "support/public_temp_posix.h"
#include "support/temp_folder.h"
#include "support/wait_for_file.h"

using namespace cache_bytes;

namespace {

namespace fs = std::filesystem;

// Runs `check` in a child process and answers its exit status (128 plus the signal that ended it).
int in_child(const std::function<int()>& check) {
  const pid_t child = fork();
  if (child < 0) return -2;
  if (child == 0) {
    int status = 100;
    try {
      status = check();
    } catch (...) {
    }
    _exit(status);
  }
  return test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(60));
}

// ---- targets that are no regular file -----------------------------------------------------------

struct target_case {
  const char* name;
  // Makes "target.prc" in the folder; gives a descriptor to hold open (a FIFO's reader), or -1.
  int (*make)(const fs::path& folder);
  bool (*still_there)(const fs::path& target);
};

void PrintTo(const target_case& c, std::ostream* os) { *os << c.name; }

class CacheTargets : public CacheSafety, public testing::WithParamInterface<target_case> {};

// A FIFO with a reader, a socket or a device takes writing; a save must still not put a regular
// file in its place, nor write into it.
TEST_P(CacheTargets, NonRegularTargetIsRefusedAndLeftAsItIs) {
  const int held = GetParam().make(ws.path());
  state_object("i_state:a", 1, 2, "first");
  EXPECT_EQ(manager->save_cache("target.prc", nullptr, nullptr), core::res_failed);
  EXPECT_TRUE(GetParam().still_there(ws.path() / "target.prc"));
  EXPECT_EQ(side_files("target.prc"), t_string_list{});
  if (held >= 0) {
    char byte = 0;
    EXPECT_LE(::read(held, &byte, 1), 0) << "nothing was written into the FIFO";
    close(held);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CacheTargets,
    testing::Values(
        target_case{"FifoWithAReader",
                    [](const fs::path& folder) {
                      mkfifo((folder / "target.prc").c_str(), 0666);
                      return open((folder / "target.prc").c_str(), O_RDONLY | O_NONBLOCK);
                    },
                    [](const fs::path& target) { return fs::is_fifo(fs::symlink_status(target)); }},
        target_case{"Folder",
                    [](const fs::path& folder) {
                      fs::create_directory(folder / "target.prc");
                      return -1;
                    },
                    [](const fs::path& target) { return fs::is_directory(fs::symlink_status(target)); }},
        target_case{"Socket",
                    [](const fs::path& folder) {
                      const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
                      sockaddr_un address{};
                      address.sun_family = AF_UNIX;
                      const std::string path = (folder / "target.prc").string();
                      if (path.size() < sizeof address.sun_path) path.copy(address.sun_path, path.size());
                      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
                      return listener;
                    },
                    [](const fs::path& target) { return fs::is_socket(fs::symlink_status(target)); }},
        target_case{"LinkToADevice",
                    [](const fs::path& folder) {
                      fs::create_symlink("/dev/null", folder / "target.prc");
                      return -1;
                    },
                    [](const fs::path& target) {
                      return fs::is_symlink(fs::symlink_status(target)) && fs::read_symlink(target) == "/dev/null" &&
                             fs::is_character_file("/dev/null");
                    }}),
    [](const testing::TestParamInfo<target_case>& info) { return std::string(info.param.name); });

// ---- symbolic links: written through --------------------------------------------------------------

struct link_case {
  const char* name;
  const char* link_at;   // where the link lives, from the workspace
  const char* link_to;   // what the link holds, read from its own folder when relative
  const char* reaches;   // the file it names, from the workspace
  bool file_exists;      // before the save
};

void PrintTo(const link_case& c, std::ostream* os) { *os << c.name; }

class CacheLinks : public CacheSafety, public testing::WithParamInterface<link_case> {};

// The names in the workspace's own folder.
t_string_list entries_of(const fs::path& folder) {
  t_string_list names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Saved through "chain.prc", a link to the link under test.
TEST_P(CacheLinks, SaveReplacesTheFileTheLinkNamesAndTheLinkStays) {
  const link_case& c = GetParam();
  fs::create_directory(ws.path() / "saves");
  fs::create_directory(ws.path() / "links");
  if (c.file_exists) write(c.reaches, "old content");
  fs::create_symlink(c.link_to, ws.path() / c.link_at);
  fs::create_symlink(c.link_at, ws.path() / "chain.prc");
  state_object("i_state:a", 6, 0, "through");
  const t_string_list top = entries_of(ws.path());
  ASSERT_EQ(manager->save_cache("chain.prc", nullptr, nullptr), core::res_ok);

  for (const char* link : {c.link_at, "chain.prc"}) EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ws.path() / link))) << link;
  EXPECT_EQ(fs::read_symlink(ws.path() / c.link_at), c.link_to);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(ws.path() / c.reaches)));
  EXPECT_NE(read(c.reaches).find("i_state:a"), std::string::npos) << "the file the link names was not written";
  EXPECT_EQ(read("chain.prc"), read(c.reaches));
  EXPECT_EQ(side_files(c.reaches), t_string_list{});
  EXPECT_EQ(entries_of(ws.path()), top) << "the save made a file in the current folder";
  fresh();
  ASSERT_EQ(manager->load_cache(c.link_at, nullptr, 0, nullptr), core::res_ok);
  EXPECT_EQ(state_of(find("i_state:a")).level, 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Links, CacheLinks,
    testing::Values(link_case{"ToAFile", "slot.prc", "saves/real.prc", "saves/real.prc", true},
                    link_case{"DanglingRelative", "slot.prc", "saves/new.prc", "saves/new.prc", false},
                    link_case{"DanglingRelativeFromItsFolder", "slot.prc", "saves/../saves/./new.prc", "saves/new.prc", false},
                    link_case{"RelativeInAnotherFolder", "links/slot.prc", "real.prc", "links/real.prc", true},
                    link_case{"DanglingRelativeInAnotherFolder", "links/slot.prc", "new.prc", "links/new.prc", false},
                    link_case{"RelativeUpFromAnotherFolder", "links/slot.prc", "../saves/real.prc", "saves/real.prc", true}),
    [](const testing::TestParamInfo<link_case>& info) { return std::string(info.param.name); });

TEST_F(CacheSafety, LinkThatLeadsInACircleIsRefused) {
  fs::create_symlink("b.prc", ws.path() / "a.prc");
  fs::create_symlink("a.prc", ws.path() / "b.prc");
  state_object("i_state:a", 1, 0, "");
  EXPECT_EQ(manager->save_cache("a.prc", nullptr, nullptr), core::res_failed);
  EXPECT_EQ(fs::read_symlink(ws.path() / "a.prc"), "b.prc");
  EXPECT_EQ(fs::read_symlink(ws.path() / "b.prc"), "a.prc");
}

// ---- permissions ---------------------------------------------------------------------------------

// A save keeps the permissions of the file it replaces, whatever the umask; a new file gets what
// the umask leaves of 0666.
TEST_F(CacheSafety, SaveKeepsThePermissionsOfTheFileItReplaces) {
  struct row {
    mode_t before;  // 0: no file before
    mode_t umask_then;
    mode_t after;
  };
  state_object("i_state:a", 1, 0, "");
  for (const row r : {row{0600, 022, 0600}, row{0640, 077, 0640}, row{0666, 022, 0666}, row{0604, 0, 0604},
                      row{0, 022, 0644}, row{0, 077, 0600}}) {
    const std::string file = "modes.prc";
    std::error_code ignored;
    fs::remove(ws.path() / file, ignored);
    if (r.before != 0) {
      write(file, "old");
      ASSERT_EQ(chmod((ws.path() / file).c_str(), r.before), 0);
    }
    const mode_t previous = umask(r.umask_then);
    const core::t_result result = manager->save_cache(file, nullptr, nullptr);
    umask(previous);
    ASSERT_EQ(result, core::res_ok);
    struct stat info {};
    ASSERT_EQ(stat((ws.path() / file).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, r.after) << std::oct << "before " << r.before << ", umask " << r.umask_then;
  }
}

// ---- a file-size limit ---------------------------------------------------------------------------

// The engine's start makes a write past the limit a failed write instead of the end of the process.
TEST_F(CacheSafety, SavePastTheFileSizeLimitAnswersOneAndKeepsThePreviousFile) {
  save_first();
  state_object("i_state:b", 0, 0, std::string(size_t{3} << 20, 'y'));
  const int status = in_child([this] {
    platform::protect_standard_streams();
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = 16 * 1024;
    setrlimit(RLIMIT_FSIZE, &limit);
    return static_cast<int>(manager->save_cache("game.prc", nullptr, nullptr));
  });
  EXPECT_EQ(status, core::res_failed) << (status == 128 + SIGXFSZ ? "killed by SIGXFSZ" : "");
  expect_previous_file_intact();
}

// ---- the old file is never changed -------------------------------------------------------------

// A save over a read-only file with a second name: neither while the save runs, nor after it was
// killed, nor after it completed does the old file (under either name) lose its read-only mode.
TEST_F(CacheSafety, SaveOverAReadOnlyFileNeverChangesTheOldFile) {
  save_first();
  ASSERT_TRUE(platform::set_file_attributes("game.prc", platform::attr_read_only));
  ASSERT_EQ(::link("game.prc", "other.prc"), 0);
  const auto mode_of = [](const char* file) {
    struct stat info{};
    return stat(file, &info) == 0 ? info.st_mode : mode_t{0};
  };
  const mode_t mode = mode_of("game.prc");
  ASSERT_EQ(mode & S_IWUSR, 0u);

  h_object* hold = state_object("i_state:hold", 0, 0, "");
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(static_cast<int>(manager->save_cache("game.prc", nullptr, nullptr)));
  ASSERT_TRUE(test_support::wait_for_file(ws.path() / "saving.txt"));
  EXPECT_EQ(mode_of("game.prc"), mode) << "while the save runs";
  EXPECT_EQ(mode_of("other.prc"), mode) << "while the save runs";
  kill(child, SIGKILL);
  EXPECT_EQ(test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(60)),
            128 + SIGKILL);
  EXPECT_EQ(mode_of("game.prc"), mode) << "after the save was killed";
  EXPECT_EQ(read("game.prc"), before) << "its side file stays, as any that a dead process leaves";

  ASSERT_EQ(manager->remove_from_group(hold, nullptr), core::res_ok);
  state_object("i_state:b", 0, 0, "");
  ASSERT_EQ(manager->save_cache("game.prc", nullptr, nullptr), core::res_ok);
  EXPECT_NE(read("game.prc"), before);
  EXPECT_EQ(mode_of("game.prc"), mode) << "the new file is read-only as the old one was";
  EXPECT_EQ(mode_of("other.prc"), mode) << "the old file's other name";
  EXPECT_EQ(read("other.prc"), before);
}

// ---- the read-only attribute, where it binds -------------------------------------------------------

constexpr uid_t nobody = 65534;

// Runs `check` in a child as a user whom the read-only attribute stops: as root, the user nobody
// in a folder of its own. 90: the attribute did not stop a direct write, so the check proves nothing.
int where_read_only_binds(const fs::path& folder, const std::function<int()>& check) {
  return in_child([&] {
    if (geteuid() == 0) {
      if (chown(folder.c_str(), nobody, nobody) != 0 || setgroups(0, nullptr) != 0 || setgid(nobody) != 0 ||
          setuid(nobody) != 0)
        return 91;
    }
    const std::string probe = (folder / "probe.txt").string();
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT, 0444);
    if (fd < 0) return 92;
    close(fd);
    const int again = open(probe.c_str(), O_WRONLY);
    if (again >= 0) return 90;
    unlink(probe.c_str());
    return check();
  });
}

class CacheReadOnly : public CacheSafety {
protected:
  // Outside the workspace, which only its owner may enter.
  test_support::t_public_temp reachable;
  test_support::t_temp_folder made;
  const fs::path& folder = made.path();
  bool read_only(const std::string& file) const {
    return (platform::file_attributes(file) & platform::attr_read_only) != 0;
  }
};

TEST_F(CacheReadOnly, SavingOverAReadOnlyFileSucceedsAndLeavesItReadOnly) {
  const std::string file = (folder / "kept.prc").string();
  EXPECT_EQ(where_read_only_binds(folder, [&] { return save_over_read_only(file); }), 0) << "9x: set-up";
}

TEST_F(CacheReadOnly, HandlerThatThrowsAnEngineErrorLeavesTheFileReadOnly) {
  state_object("i_state:a", 1, 0, "");
  const std::string file = (folder / "kept.prc").string();
  const int status = where_read_only_binds(folder, [&] {
    if (manager->save_cache(file, nullptr, nullptr) != core::res_ok) return 1;
    const std::string before = read(file);
    if (!platform::set_file_attributes(file, platform::attr_read_only)) return 2;
    state_object("i_state:throws_except", 0, 0, "");
    try {
      manager->save_cache(file, nullptr, nullptr);
      return 3;
    } catch (const errors::h_except&) {
    }
    if (!read_only(file)) return 4;
    if (read(file) != before) return 5;
    if (::open(file.c_str(), O_WRONLY) >= 0) return 6;
    return 0;
  });
  EXPECT_EQ(status, 0) << "3: no exception; 4, 6: the file is writable; 5: its content changed; 9x: set-up";
}

}  // namespace
