// The fixture of the cache lister's tests: a manager over the state fixture in a fresh folder,
// and the installed program run there as a user runs it.
#pragma once

#include <string>
#include <vector>

#include "cache_support.h"
#include "support/piped.h"
#include "support/wait_for_file.h"

class tool_test : public cache_test {
protected:
  // vek1-cache on `file`; its standard output and error together.
  int run_tool(const std::string& file, std::string& output) const {
    return run_tool_with(file.empty() ? std::vector<std::string>{} : std::vector<std::string>{file}, output);
  }
  int run_tool_with(const std::vector<std::string>& arguments, std::string& output) const {
    write("empty.txt", "");
    const int status = run_piped_words(VEK_CACHE_TOOL, arguments, ws.path().string(), ws / "empty.txt",
                                       ws / "out.txt", ws / "err.txt", test_support::process_time_limit_ms);
    output = ws.read("out.txt") + ws.read("err.txt");
    return status;
  }
};
