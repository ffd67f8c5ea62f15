// The engine with an allocation that fails, for the sweep over the start: VEK_FAIL_AT=n makes the
// n-th allocation of the run fail, once, as memory running out would. When it has failed, the
// program's end says so on standard error, so that a test can tell a failure that came from one
// that never did.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/command_line.h"
#include "shell/run.h"
#include "support/failing_alloc.h"

namespace {

void say_whether_failed() {
  if (failing_alloc::fired()) std::fputs("\n" VEK_FAILED_MARK "\n", stderr);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command_line = joined_arguments(argc, argv);
  std::atexit(say_whether_failed);
  if (const char* at = std::getenv("VEK_FAIL_AT")) failing_alloc::arm(std::strtoull(at, nullptr, 10));
  return run_engine(command_line);
}
