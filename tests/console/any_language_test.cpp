// A game folder and a folder for temporary files named in another script than the system's code
// page: the engine runs, saves, loads, reloads (its copies go to the folder for temporary files)
// and writes its crash report there, as in any other folder.
#include <fstream>
#include <string>

#include "console_fixture.h"

using namespace console_test;

namespace {

using ConsoleInAnyLanguage = ConsoleTest;

// The engine's form of a path: UTF-8.
std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int run_in(const fs::path& game, const std::string& command_line, const std::string& script) {
  {
    std::ofstream(game / "script.txt", std::ios::binary) << script;
  }
  std::string error;
  const int status = run_piped(engine_path, command_line, utf8(game), utf8(game / "script.txt"),
                               utf8(game / "output.txt"), utf8(game / "errors.txt"), process_time_limit_ms, &error);
  EXPECT_NE(status, -1) << error;
  return status;
}

TEST_F(ConsoleInAnyLanguage, AGameFolderAndTemporaryFolderInCyrillicRunSaveLoadReloadAndCrash) {
  const fs::path game = folder.path() / u8"Игра";
  const fs::path temporary = folder.path() / u8"Темп";
  fs::create_directories(game / "bin");
  fs::create_directories(temporary);
  for (const auto& entry : fs::directory_iterator(folder.path() / "bin"))
    fs::copy_file(entry.path(), game / "bin" / entry.path().filename());
  const t_environment_variable temp("TEMP", utf8(temporary).c_str());
  const t_environment_variable tmp("TMP", utf8(temporary).c_str());
  const t_environment_variable tmpdir("TMPDIR", utf8(temporary).c_str());

  const std::string script =
      "create i_reactor:a\nrun i_reactor:a\nsave сохранение.prca\nload сохранение.prca\nreload demo_power\nquit\n";
  EXPECT_EQ(run_in(game, "", script), 0) << read_all(game / "errors.txt");
  const std::string output = read_all(game / "output.txt");
  EXPECT_EQ(output.find("error:"), std::string::npos) << output;
  EXPECT_NE(output.find("reloaded demo_power: "), std::string::npos) << output;
  EXPECT_TRUE(fs::is_regular_file(game / u8"сохранение.prca")) << output;

  fs::copy_file(fs::path(VEK_FIXTURE_DIR) / "fixture_crash_null.dll", game / "bin" / "crash_null.dll");
  EXPECT_NE(run_in(game, "i_crash:x", ""), 0);
  const std::string report = read_all(game / "last_crash.txt");
  EXPECT_NE(report.find("Fault at: "), std::string::npos) << report;
  EXPECT_NE(report.find(utf8(fs::path(u8"Игра") / "bin" / "crash_null.dll")), std::string::npos) << report;
}

}  // namespace
