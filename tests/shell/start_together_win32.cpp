// Engines created suspended: resuming their first threads one right after the other releases
// them together.
#include "start_together.h"

#include <windows.h>

namespace engine_test {

// Creates one suspended engine per folder, resumes them all, then collects their exit codes in the
// folders' order. The three passes stay apart so that no engine runs before the last is created.
const int racing_pairs = 20;

std::vector<int> start_together(const std::vector<const t_fixture_folder*>& folders, const std::string& command_line,
                                std::chrono::milliseconds limit) {
  std::vector<PROCESS_INFORMATION> started;
  std::vector<int> statuses(folders.size(), -2);
  for (const t_fixture_folder* folder : folders) {
    std::string line = "\"" + engine_path + "\" " + command_line;
    const std::string where = folder->path().string();
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, where.c_str(),
                        &startup, &process)) {
      // The empty entry is still stored, so that started[i] matches folders[i]; its status stays
      // -2.
      process.hProcess = nullptr;
    }
    started.push_back(process);
  }
  for (const PROCESS_INFORMATION& process : started)
    if (process.hProcess != nullptr) ResumeThread(process.hThread);

  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (size_t i = 0; i < started.size(); ++i) {
    const PROCESS_INFORMATION& process = started[i];
    if (process.hProcess == nullptr) continue;
    // All waits share one deadline: of 60 s, a first engine that takes 45 leaves the second 15.
    // Past it the wait is 0, which still catches an engine already ended.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (WaitForSingleObject(process.hProcess, left.count() > 0 ? DWORD(left.count()) : 0) == WAIT_OBJECT_0) {
      DWORD code = 0;
      GetExitCodeProcess(process.hProcess, &code);
      statuses[i] = int(code);
    } else {
      TerminateProcess(process.hProcess, 1);
      // TerminateProcess only starts the end; this wait makes sure the process is gone.
      WaitForSingleObject(process.hProcess, INFINITE);
      statuses[i] = -1;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  return statuses;
}

}  // namespace engine_test
