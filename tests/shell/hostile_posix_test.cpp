// Hostile set-ups that exist on POSIX systems only, against the real engine: links that loop,
// FIFOs and devices where files should be, a standard error that is closed or leads nowhere,
// and names that Windows would never list. Each engine is killed if it outlives the limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>

#include "engine.h"
#include "support/child_posix.h"

using namespace engine_test;

namespace {

constexpr auto limit = std::chrono::seconds(20);

enum class t_error_output {
  file,    // standard error is read by the test
  closed,  // there is no standard error
  // Writing to such a pipe raises SIGPIPE, which by default ends the process, so an engine that
  // does not provide for it would miss its expected status.
  gone,    // standard error is a pipe whose reader has gone
};

struct t_posix_hostile {
  const char* name;
  void (*set_up)(const t_fixture_folder&);
  const char* command_line;
  // Null and "" are different cases: the second sets the variable to an empty value.
  const char* trace;  // VEK1_TRACE, or null: unset
  bool viewer;        // the recorder shows the report; otherwise it is copied to standard error
  t_error_output error_output;
  int status;
  // With -1 the report is not looked at, which does not mean that there is none: two rows end with
  // status 1 and -1, because their last_bug.txt is a FIFO or leads to a device.
  int code;  // of the report; -1: none
  void (*check)(const t_fixture_folder&, const std::string& error_text);  // may be null
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
// bytes.
void PrintTo(const t_posix_hostile& row, std::ostream* out) { *out << row.name; }

// Runs the engine in the folder; its exit status, or -1 when it had to be killed at the limit.
int run_engine(const t_fixture_folder& folder, const std::string& command_line, t_error_output error_output,
               std::string& error_text) {
  // Beside the folder, not in it, so that the engine's folder holds nothing the row did not put
  // there.
  const fs::path error_file = folder.path().parent_path() / (folder.path().filename().string() + ".stderr");
  int gone[2] = {-1, -1};
  // -2 stands for a failed set-up, since -1 already means killed; no row expects either.
  if (error_output == t_error_output::gone && pipe(gone) != 0) return -2;
  // The strings are made before the fork, so that the child has only system calls left to do.
  const std::string where = folder.path().string();
  const std::string error_path = error_file.string();
  const fs::path record = viewer_record(folder.path());
  const pid_t child = fork();
  if (child == 0) {
    // _exit leaves out the exit handlers and the buffered output that the child has copied from
    // the test program.
    if (chdir(where.c_str()) != 0) _exit(127);
    if (error_output == t_error_output::file) {
      const int fd = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) _exit(127);
      dup2(fd, 2);
      close(fd);
    } else if (error_output == t_error_output::closed) {
      // The next file the engine opens may now get descriptor 2, the lowest free one, and text
      // meant for standard error would go into it.
      close(2);
    } else {
      dup2(gone[1], 2);
      // The child's own copy of the reading end must go too; while it is open the pipe still has a
      // reader and writes succeed.
      close(gone[0]);
      close(gone[1]);
    }
    // The command line goes over as one argument without a shell, and an empty one is still
    // passed, as an empty argument.
    execl(engine_path.c_str(), engine_path.c_str(), command_line.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (gone[0] >= 0) {
    close(gone[0]);  // the reader goes before the engine writes anything
    close(gone[1]);
  }
  // Checked after the pipe is closed, so that a failed fork leaves no descriptors open.
  if (child < 0) return -2;
  const int status = wait_for_child(child, std::chrono::steady_clock::now() + limit);
  wait_for_viewer(folder.path(), record, status);
  error_text = read_file(error_file);
  std::error_code ignored;
  fs::remove(error_file, ignored);
  return status;
}

void make_fifo(const t_fixture_folder& folder, const std::string& relative) {
  ASSERT_EQ(mkfifo((folder / relative).c_str(), 0600), 0) << relative;
}
// `relative` is the link and `target` its content, stored as it stands: a relative target is
// resolved from the link's own folder and need not exist.
void link_to(const t_fixture_folder& folder, const std::string& relative, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), (folder / relative).c_str()), 0) << relative;
}

void alpha(const t_fixture_folder& folder) { folder.place_fixture("fixture_alpha", "bin/alpha.dll"); }
void empty_bin(const t_fixture_folder& folder) { fs::create_directories(folder / "bin"); }
void text_module(const t_fixture_folder& folder) {
  empty_bin(folder);
  folder.write("bin/x.dll", "not a library");
}

// Two links to the folder itself make the listing of links exponential; one to its parent, a
// loop through two folders.
void looping_links(const t_fixture_folder& folder) {
  alpha(folder);
  // With two such links every level offers both again, so n levels down there are 2^n paths to the
  // same folder.
  link_to(folder, "bin/a.dll", ".");
  link_to(folder, "bin/b.dll", ".");
  fs::create_directories(folder / "bin/sub.dll");
  link_to(folder, "bin/sub.dll/up.dll", "..");
}

// Opening a FIFO to read waits for a writer, /dev/zero never ends, and the last link has no
// target. The good module beside them must still run.
void odd_files(const t_fixture_folder& folder) {
  alpha(folder);
  make_fifo(folder, "bin/fifo.dll");
  link_to(folder, "bin/zero.dll", "/dev/zero");
  link_to(folder, "bin/nowhere.dll", "missing.dll");
}

// Opening a FIFO to write waits until there is a reader, and here there is none.
void build_file_fifo(const t_fixture_folder& folder) {
  alpha(folder);
  make_fifo(folder, "build.txt");
}
// The empty bin makes the run fail, so that the engine comes to write its report where the FIFO
// is.
void report_fifo(const t_fixture_folder& folder) {
  empty_bin(folder);
  make_fifo(folder, "last_bug.txt");
}
// The device takes what is written and gives endless zeros when read, so a copy made by reading
// the report back would never finish.
void report_to_zero(const t_fixture_folder& folder) {
  empty_bin(folder);
  link_to(folder, "last_bug.txt", "/dev/zero");
}

// "bin\..\outside.dll" is a file in bin on POSIX, but as an engine path it leads out of bin.
void backslash_name(const t_fixture_folder& folder) {
  folder.place_fixture("fixture_alpha", "bin/..\\outside.dll");
  // A real module at the place the odd name would lead to, so that following the name would have
  // something to load.
  folder.place_fixture("fixture_alpha", "outside.dll");
}

void forging_names(const t_fixture_folder& folder) {
  empty_bin(folder);
  // Printed raw, the line feed would end the trace line and start a second one that looks like the
  // engine's own.
  folder.write("bin/evil\nvek1: module forged.dll: loaded as forged.dll", "not a library");
  // Escape sequences that set a terminal's title and clear its screen.
  folder.write("bin/\x1b]0;title\x07\x1b[2J.dll", "not a library");
}

void loaded_once(const t_fixture_folder& folder, const std::string& error_text) {
  EXPECT_EQ(folder.log_of("unload"), std::vector<std::string>{"unload alpha"});
  EXPECT_NE(error_text.find("bin/a.dll: skipped: a folder already scanned"), std::string::npos) << error_text;
}

void odd_files_refused(const t_fixture_folder& folder, const std::string& error_text) {
  EXPECT_EQ(folder.log_of("run"), std::vector<std::string>{"run alpha i_runner:ok"});
  for (const char* name : {"fifo", "zero", "nowhere"})
    EXPECT_NE(error_text.find(std::string("bin/") + name + ".dll: refused: not a regular file"), std::string::npos)
        << name << "\n" << error_text;
}

void still_fifo(const t_fixture_folder& folder, const std::string& relative) {
  struct stat info;
  ASSERT_EQ(lstat((folder / relative).c_str(), &info), 0) << relative;
  EXPECT_TRUE(S_ISFIFO(info.st_mode)) << relative;
}

void build_file_still_fifo(const t_fixture_folder& folder, const std::string&) { still_fifo(folder, "build.txt"); }
void report_still_fifo(const t_fixture_folder& folder, const std::string&) { still_fifo(folder, "last_bug.txt"); }

// A report that could be neither written nor shown reaches the user on standard error, whole.
void report_copied(const t_fixture_folder&, const std::string& error_text) {
  EXPECT_EQ(error_text, report_of_code.at(10));
}
void report_copied_fifo_kept(const t_fixture_folder& folder, const std::string& error_text) {
  report_still_fifo(folder, error_text);
  report_copied(folder, error_text);
}

// Empty means neither a trace line nor a copy of the report.
void nothing_copied(const t_fixture_folder&, const std::string& error_text) { EXPECT_EQ(error_text, ""); }

void module_traced(const t_fixture_folder&, const std::string& error_text) {
  EXPECT_NE(error_text.find("vek1: module bin/x.dll: refused: not a library ("), std::string::npos) << error_text;
}

// With standard error closed, the report file could itself be descriptor 2 and collect trace
// lines.
void report_whole(const t_fixture_folder& folder, const std::string&) {
  EXPECT_EQ(folder.read("last_bug.txt").find("vek1:"), std::string::npos);
}

void outside_not_loaded(const t_fixture_folder& folder, const std::string& error_text) {
  EXPECT_TRUE(folder.log_of("create").empty());
  EXPECT_NE(error_text.find("refused: a backslash in its name"), std::string::npos) << error_text;
}

void no_line_forged(const t_fixture_folder&, const std::string& error_text) {
  std::istringstream lines(error_text);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line == "vek1: create i_editmode:editmode: no module is loaded") continue;  // the other category's one line
    EXPECT_EQ(line.rfind("vek1: module bin/", 0), 0u) << line;
    ++count;
  }
  EXPECT_EQ(count, 2) << error_text;
  EXPECT_EQ(error_text.find('\x1b'), std::string::npos);
  EXPECT_EQ(error_text.find('\x07'), std::string::npos);
  EXPECT_NE(error_text.find("evil\\x0Avek1: module forged.dll"), std::string::npos) << error_text;
}

using t_error = t_error_output;
const t_posix_hostile rows[] = {
    {"LinksThatLoopAreFollowedOnce", looping_links, "i_runner:ok", "1", true, t_error::file, 0, -1, loaded_once},
    {"FifoDeviceAndDanglingLinkAreRefused", odd_files, "i_runner:ok", "1", true, t_error::file, 0, -1,
     odd_files_refused},
    {"BuildFileThatIsAFifo", build_file_fifo, "i_runner:ok", nullptr, true, t_error::file, 0, -1,
     build_file_still_fifo},
    {"ReportFileThatIsAFifo", report_fifo, "", nullptr, true, t_error::file, 1, -1, report_still_fifo},
    {"ReportFileThatIsAFifoAndNoViewer", report_fifo, "", nullptr, false, t_error::file, 1, -1,
     report_copied_fifo_kept},
    {"ReportFileThatLeadsToDevZero", report_to_zero, "", nullptr, false, t_error::file, 1, -1, report_copied},
    {"ClosedStandardErrorOnTheFatalPathWithTrace", text_module, "", "1", false, t_error::closed, 1, 10, report_whole},
    {"StandardErrorWhoseReaderHasGoneOnTheFatalPath", empty_bin, "", nullptr, false, t_error::gone, 1, 10, nullptr},
    {"StandardErrorWhoseReaderHasGoneDuringTheTrace", text_module, "i_runner:ok", "1", true, t_error::gone, 1, 10,
     nullptr},
    {"NameWithABackslashIsNoModuleFile", backslash_name, "i_runner:ok", "1", true, t_error::file, 1, 10,
     outside_not_loaded},
    {"NamesCannotForgeTraceLinesOrCommandTheTerminal", forging_names, "", "1", true, t_error::file, 1, 10,
     no_line_forged},
    {"TraceSetToOneIsOn", text_module, "", "1", true, t_error::file, 1, 10, module_traced},
    {"TraceSetToZeroIsOff", text_module, "", "0", true, t_error::file, 1, 10, nothing_copied},
    {"TraceSetEmptyIsOff", text_module, "", "", true, t_error::file, 1, 10, nothing_copied},
};

class HostilePosix : public EngineTest, public testing::WithParamInterface<t_posix_hostile> {};

TEST_P(HostilePosix, EndsAsItMust) {
  const t_posix_hostile& row = GetParam();
  t_fixture_folder folder;
  row.set_up(folder);
  // A failed ASSERT in a set-up function returns from that function alone, so the test has to stop
  // itself here.
  if (HasFatalFailure()) return;
  // These two hide the fixture's members of the same names; the engine inherits them through fork
  // and execl, so they must be set before it starts.
  t_environment_variable trace("VEK1_TRACE", row.trace);
  t_environment_variable viewer("VEK1_VIEWER", row.viewer ? recorder_path().c_str() : nullptr);
  std::string error_text;
  const int status = run_engine(folder, row.command_line, row.error_output, error_text);
  ASSERT_NE(status, -1) << "killed: still running after " << limit.count() << " s";
  EXPECT_EQ(status, row.status);
  if (row.code >= 0) {
    // The first line is 15 characters with its line end: "0010:" is five, two spaces, "Error:"
    // six, and the pair two.
    EXPECT_EQ(folder.read("last_bug.txt").substr(0, 15), report_start(row.code));
  }
  if (row.check != nullptr) row.check(folder, error_text);
  // Whatever standard error is, nothing meant for it lands in the files the engine keeps open.
  for (const auto& file : fs::directory_iterator(runtime.path())) {
    // The runtime folder is the engine's XDG_RUNTIME_DIR; a file of it opened while standard error
    // is closed could have taken descriptor 2.
    const std::string content = read_file(file.path());
    EXPECT_EQ(content.find("vek1:"), std::string::npos) << file.path();
    EXPECT_EQ(content.find("Error:"), std::string::npos) << file.path();
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePosix, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<t_posix_hostile>& info) {
                           // The name becomes part of the test's name, so it must be unique among
                           // the rows and made of letters, digits or underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
