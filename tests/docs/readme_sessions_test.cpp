// The console sessions that the README shows, run as it shows them: the real engine started in a
// game folder with the console and the demo modules, each command typed in turn, its answer
// compared line for line with the README's, and the commands of the second terminal done where
// the session shows them.
#include <string>
#include <vector>

#include "console/console_fixture.h"

using namespace console_test;

namespace {

// What the README shows after one command: its answer, then what a second terminal does before
// the next command.
struct t_step {
  std::string command;
  std::string answer;
  std::vector<std::string> shell;  // "$ " lines after the answer
};

struct t_session_text {
  std::string banner;  // the first line, as a terminal shows it
  std::vector<t_step> steps;
};

// Every indented block of the README that starts with the console's banner. Inside one, "> " lines
// are commands, "$ " lines a second terminal's commands, and the other lines the answer to the
// command before them; blank lines and the "(second terminal)" heading only lay it out.
std::vector<t_session_text> sessions_of(const std::string& readme) {
  std::vector<std::string> lines;
  for (std::string::size_type at = 0, end; at < readme.size(); at = end + 1) {
    end = readme.find('\n', at);
    if (end == std::string::npos) end = readme.size();
    lines.push_back(readme.substr(at, end - at));
  }
  const std::string indent = "    ";
  std::vector<t_session_text> sessions;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(indent + "vek1 console (", 0) != 0) continue;
    t_session_text session{lines[i].substr(indent.size()), {}};
    for (++i; i < lines.size() && (lines[i].empty() || lines[i].rfind(indent, 0) == 0); ++i) {
      const std::string line = lines[i].empty() ? "" : lines[i].substr(indent.size());
      if (line.empty() || line == "(second terminal)") continue;
      if (line.rfind("> ", 0) == 0) {
        session.steps.push_back({line.substr(2), "", {}});
      } else if (session.steps.empty()) {
        session.steps.push_back({"", line + "\n", {}});  // an answer before any command: a fault below
      } else if (line.rfind("$ ", 0) == 0) {
        session.steps.back().shell.push_back(line.substr(2));
      } else {
        session.steps.back().answer += line + "\n";
      }
    }
    --i;
    sessions.push_back(std::move(session));
  }
  return sessions;
}

// The README's paths in the form the system gives them (bin\console.dll on Windows).
std::string as_the_system_names(std::string text) {
  const std::string shown = "bin/";
  const std::string named = (fs::path("bin") / "").string();
  for (std::string::size_type at = 0; (at = text.find(shown, at)) != std::string::npos; at += named.size())
    text.replace(at, shown.size(), named);
  return text;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  for (std::string::size_type at = 0, end; at < line.size(); at = end + 1) {
    end = line.find(' ', at);
    if (end == std::string::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
  }
  return words;
}

class ReadmeSessions : public ConsoleTest {
protected:
  // The README's build folder, in which the engine runs; the second terminal names files of it from
  // the sources' folder.
  const std::string build_folder = "build/release/";

  // A path of the second terminal in the build folder: the file of this test's build tree that it
  // stands for, and whether it is the folder the engine runs in (the game folder here).
  fs::path in_this_build(const std::string& path, bool& in_game_folder) const {
    in_game_folder = false;
    EXPECT_EQ(path.rfind(build_folder, 0), 0u) << path << " is not in " << build_folder;
    const std::string inside = path.substr(std::min(path.size(), build_folder.size()));
    if (inside.rfind("bin/", 0) == 0) {
      in_game_folder = true;
      return folder.path() / inside;
    }
    return fs::path(VEK_BUILD_TREE) / inside;
  }

  // Does what the second terminal does: builds a target (which this test's build has built) and
  // copies its file into the module folder, as cp does: over the loaded module's file.
  void do_in_second_terminal(const std::string& command, std::string& built) {
    const std::vector<std::string> words = words_of(command);
    if (words.size() == 5 && words[0] == "cmake" && words[1] == "--build" && words[3] == "--target") {
      EXPECT_EQ(words[2] + "/", build_folder) << command;
      built = words[4];
      return;
    }
    if (words.size() == 3 && words[0] == "cp") {
      bool source_in_game = false, target_in_game = false;
      const fs::path source = in_this_build(words[1], source_in_game);
      fs::path target = in_this_build(words[2], target_in_game);
      EXPECT_TRUE(target_in_game) << command << ": the file goes into the engine's module folder";
      EXPECT_TRUE(fs::exists(source)) << command << ": no such file in the build, " << source;
      // vek_add_module puts a second version's file in a folder named after its target.
      EXPECT_EQ(source.parent_path().filename().string(), built) << command << ": not the file of the target built";
      if (words[2].back() == '/') target /= source.filename();
      std::error_code error;
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, error);
      EXPECT_FALSE(error) << command << ": " << error.message();
      return;
    }
    ADD_FAILURE() << "the test cannot do the second terminal's " << command;
  }

  // Runs one session of the README in the game folder, command by command. After each command the
  // console is asked for its build text, whose known answer marks where the command's answer ends.
  void run(const t_session_text& session) {
    t_coprocess engine(engine_path, folder.path().string(), folder / "errors.txt");
    ASSERT_TRUE(engine.started());
    const auto timeout = std::chrono::seconds(30);  // a first start under emulation
    ASSERT_TRUE(engine.write("build\n"));
    ASSERT_TRUE(engine.shows("\nversion ", timeout) && engine.shows("\n", timeout))
        << engine.output() << folder.read("errors.txt");
    const std::string marker = engine.output();
    const std::string build_text = marker.substr(0, marker.find('\n'));
    EXPECT_EQ(session.banner, "vek1 console (" + build_text + "). Type help for the commands, quit to leave.");
    std::string::size_type answered = marker.size();
    std::string built;
    for (const t_step& step : session.steps) {
      ASSERT_FALSE(step.command.empty()) << "an answer before the first command: " << step.answer;
      if (step.command == "quit") {
        EXPECT_EQ(step.answer, "") << "the README shows an answer to quit";
        ASSERT_TRUE(engine.write("quit\n"));
        EXPECT_EQ(engine.exit_status(std::chrono::milliseconds(process_time_limit_ms)), 0) << folder.read("errors.txt");
        EXPECT_EQ(engine.output().size(), answered) << "after quit: " << engine.output().substr(answered);
        return;
      }
      ASSERT_TRUE(engine.write(step.command + "\nbuild\n"));
      ASSERT_TRUE(engine.shows(marker, timeout))
          << step.command << " is not answered; so far:\n" << engine.output() << folder.read("errors.txt");
      const std::string& output = engine.output();
      ASSERT_GE(output.size(), answered + marker.size());
      EXPECT_EQ(output.substr(answered, output.size() - answered - marker.size()), as_the_system_names(step.answer))
          << "> " << step.command;
      answered = output.size();
      for (const std::string& command : step.shell) do_in_second_terminal(command, built);
    }
    ADD_FAILURE() << "the session does not end with quit";
  }
};

// In the README's order and in one game folder, so that a later session finds the file that an
// earlier one saved.
TEST_F(ReadmeSessions, EachSessionAnswersAsTheReadmeShowsIt) {
  const std::vector<t_session_text> sessions = sessions_of(read_file(VEK_README));
  ASSERT_GE(sessions.size(), 3u) << "the README shows fewer console sessions than it did";
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    SCOPED_TRACE("session " + std::to_string(i + 1) + " of the README");
    ASSERT_FALSE(sessions[i].steps.empty());
    run(sessions[i]);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
