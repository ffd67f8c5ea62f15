// What only POSIX systems show of the module table: message 0 with a FIFO for a module file
// (refused at once, where the loader would wait for a writer forever), stamps that ELF alone
// knows, and the copies of an engine that was killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "platform/platform.h"
#include "support/child_posix.h"
#include "support/environment.h"
#include "versioned_fixture.h"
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
  EXPECT_TRUE(manager.module_table().empty());
}

}  // namespace

namespace {

// Stamps that are no data of the module's own: each refused, with why, and read nowhere (the
// absolute one would be read at 0x10) and resolved by nobody (the resolver would log).
TEST(ModuleStampPosix, AStampThatIsNoDataOfTheModulesOwnIsRefused) {
  workspace ws;
  const std::filesystem::path companion = VEK_COMPANION_LIBRARY;
  std::filesystem::create_directories(ws.path() / "mods");
  std::filesystem::copy_file(companion, ws.path() / "mods" / companion.filename());
  // In the listing's order: by file.
  const std::pair<const char*, const char*> rows[] = {{"fixture_stamp_absolute", "is an absolute symbol"},
                                                      {"fixture_stamp_elsewhere", "is defined by another library"},
                                                      {"fixture_stamp_ifunc", "is resolved by code at run time"}};
  for (const auto& [fixture, why] : rows) ws.place_fixture(fixture, std::string("mods/") + fixture + ".dll");
  h_obj_man manager("", "mods");
  EXPECT_TRUE(manager.module_table().empty());
  h_msg_modules listing;
  ASSERT_EQ(manager.dispatch(msg_list_modules, &listing), core::res_ok);
  ASSERT_EQ(listing.refused.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(listing.refused[i].file, std::string("mods/") + rows[i].first + ".dll");
    EXPECT_EQ(listing.refused[i].reason, std::string("its SDK stamp cannot be read: vek_layout_stamp ") + rows[i].second);
  }
  EXPECT_TRUE(ws.log_of("stamp resolver ran").empty());
}

// A workspace whose user folder (the run-time folder) is its own, so that the copies folders in it
// are this test's engines' alone.
class CopiesPosix : public testing::Test {
protected:
  workspace ws;
  std::filesystem::path tmp = ws.path() / "tmp";
  test_support::t_environment_variable runtime{"XDG_RUNTIME_DIR", tmp.c_str()};

  CopiesPosix() {
    std::filesystem::create_directories(tmp);
    std::filesystem::permissions(tmp, std::filesystem::perms::owner_all);
    ws.place_fixture("fixture_alpha", "mods/alpha.dll");
  }

  // A child process that runs body and sends its text back; with hold it then lives until the
  // test closes hold_end (or kills it), else it ends at once, as _exit ends it.
  struct t_child {
    pid_t pid = -1;
    std::string text;
    int hold_end = -1;
  };
  static t_child run_child(const std::function<std::string()>& body, bool hold) {
    t_child child;
    int report[2], held[2];
    if (pipe(report) != 0 || pipe(held) != 0) return child;
    child.pid = fork();
    if (child.pid == 0) {
      close(report[0]);
      close(held[1]);
      const std::string text = body();
      const bool sent = write(report[1], text.data(), text.size()) == ssize_t(text.size());
      close(report[1]);
      char nothing;
      while (hold && read(held[0], &nothing, 1) > 0) {
      }
      _exit(sent ? 0 : 2);
    }
    close(report[1]);
    close(held[0]);
    child.text.resize(4096);
    const ssize_t got = read(report[0], child.text.data(), child.text.size());
    child.text.resize(size_t(std::max<ssize_t>(got, 0)));
    close(report[0]);
    child.hold_end = held[1];
    return child;
  }
  static int status_of(pid_t child) {
    return test_support::wait_for_child(child, std::chrono::steady_clock::now() + std::chrono::seconds(30));
  }
};

// An engine killed while it runs leaves its copies; the next start removes them. Another user's
// folder of the same form stays (as root, one is made by changing its owner).
TEST_F(CopiesPosix, AKilledEnginesCopiesGoAtTheNextStartAnotherUsersStay) {
  t_child child = run_child(
      [] {
        // Alive until the child is killed: nothing of it is ever destroyed.
        const h_obj_man* const engine = new h_obj_man("", "mods");
        return platform::library_file(engine->module_table().at("alpha").library);
      },
      true);
  ASSERT_GT(child.pid, 0);
  const std::string copy = child.text;
  const std::filesystem::path folder = std::filesystem::path(copy).parent_path().parent_path();
  EXPECT_TRUE(std::filesystem::exists(copy));

  // While the engine lives, another start leaves its copies alone.
  { h_obj_man other("", "mods"); }
  EXPECT_TRUE(std::filesystem::exists(copy)) << "a live engine's copy";

  kill(child.pid, SIGKILL);
  EXPECT_EQ(status_of(child.pid), 128 + SIGKILL);
  close(child.hold_end);
  ASSERT_TRUE(std::filesystem::exists(copy)) << "a killed engine removes nothing";

  const bool root = geteuid() == 0;
  const std::filesystem::path foreign = tmp / "vek1-modules-foreign";
  if (root) {
    ASSERT_TRUE(platform::make_private_folder(foreign.string()));
    platform::h_folder_mark mark;
    ASSERT_TRUE(mark.hold(foreign.string()));
    mark.release();
    ASSERT_EQ(chown((foreign / "in-use").c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
  }
  { h_obj_man next("", "mods"); }
  EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
  if (root) {
    EXPECT_TRUE(std::filesystem::exists(foreign / "in-use")) << "another user's folder";
  }
}

}  // namespace

namespace {

// Loaded in place, a module file written over where it lies is told apart from a new file, and
// reload refuses it without calling into the old module (whose code may be gone). The same bytes
// are written again, without truncating (which would take the mapped pages away), so that the
// test's own process keeps running code that is whole.
TEST(ModuleInPlacePosix, AFileWrittenOverIsToldApartAndNotReloaded) {
  workspace ws;
  test_support::t_environment_variable in_place("VEK1_MODULES_IN_PLACE", "1");
  ws.place_fixture("fixture_versioned_1", "bin/versioned.dll");
  h_obj_man manager("i_versioned:main", "bin");
  {
    std::ifstream in(std::filesystem::path(VEK_FIXTURE_DIR) / "fixture_versioned_1.dll", std::ios::binary);
    std::fstream out(ws.path() / "bin/versioned.dll", std::ios::binary | std::ios::in | std::ios::out);
    out << in.rdbuf();
    ASSERT_TRUE(out.flush());
  }
  std::filesystem::last_write_time(ws.path() / "bin/versioned.dll",
                                   std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
  h_msg_modules listing;
  ASSERT_EQ(manager.dispatch(msg_list_modules, &listing), core::res_ok);
  ASSERT_EQ(listing.modules.size(), 1u);
  EXPECT_TRUE(listing.modules[0].changed);
  EXPECT_EQ(listing.rewritten, std::vector<std::string>{"versioned"});
  h_msg_reload refused("versioned");
  EXPECT_EQ(manager.dispatch(msg_reload_module, &refused), core::res_failed);
  EXPECT_NE(refused.reason.find("written over"), std::string::npos) << refused.reason;
  t_versioned state;
  manager.main_object()->dispatch(msg_versioned_get, &state);
  EXPECT_EQ(state.version, 1u);
}

}  // namespace

namespace {

// A copy that the system refuses names the system's reason (here a file-size limit, which the
// engine meets as a failed write, not as a signal); the copies folder is its user's alone.
TEST_F(CopiesPosix, AFailedCopyNamesTheSystemsReasonAndTheFolderIsPrivate) {
  {
    h_obj_man manager("", "mods");
    const std::filesystem::path copy = platform::library_file(manager.module_table().at("alpha").library);
    struct stat info;
    ASSERT_EQ(stat(copy.parent_path().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
  }
  t_child child = run_child(
      [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        h_obj_man manager("", "mods");
        h_msg_modules listing;
        manager.dispatch(msg_list_modules, &listing);
        return listing.refused.empty() ? std::string("nothing refused") : listing.refused[0].reason;
      },
      false);
  ASSERT_GT(child.pid, 0);
  close(child.hold_end);
  EXPECT_EQ(status_of(child.pid), 0);
  const std::string& reason = child.text;
  EXPECT_EQ(reason.rfind("cannot copy it to ", 0), 0u) << reason;
  EXPECT_NE(reason.find(std::string("(") + std::strerror(EFBIG) + ")"), std::string::npos) << reason;
  EXPECT_TRUE(std::filesystem::is_empty(tmp)) << "the refused copy and its folder go";
}

}  // namespace
