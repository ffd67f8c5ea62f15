// Engines held back by a pipe that nobody writes to: closing it releases them all at once.
#include "start_together.h"

#include <unistd.h>

#include "support/child_posix.h"

namespace engine_test {

const int racing_pairs = 40;

std::vector<int> start_together(const std::vector<const t_fixture_folder*>& folders, const std::string& command_line,
                                std::chrono::milliseconds limit) {
  int gate[2];
  if (pipe(gate) != 0) return std::vector<int>(folders.size(), -2);
  std::vector<pid_t> children;
  for (const t_fixture_folder* folder : folders) {
    const std::string where = folder->path().string();
    const pid_t child = fork();
    if (child == 0) {
      close(gate[1]);
      char byte;
      while (read(gate[0], &byte, 1) < 0) {
      }
      if (chdir(where.c_str()) != 0) _exit(127);
      execl(engine_path.c_str(), engine_path.c_str(), command_line.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(child);
  }
  close(gate[0]);
  close(gate[1]);  // the end of the pipe for every child at once

  std::vector<int> statuses(children.size(), -2);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (size_t i = 0; i < children.size(); ++i)
    if (children[i] > 0) statuses[i] = wait_for_child(children[i], deadline);
  return statuses;
}

}  // namespace engine_test
