// A temporary folder that every user may enter, for tests that run a program as another user: the
// caller's own temporary folder may be private (mode 0700), as a careful user's is, and the other
// user could then reach nothing in it.
#pragma once

#include <filesystem>

#include "environment.h"
#include "host/scratch_folder.h"

namespace test_support {

// A fresh folder under /tmp, open to every user, that is the temporary folder (TMPDIR) while it
// lives, so that the temporary folders made meanwhile lie in it; removed with everything in it.
class t_public_temp {
public:
  t_public_temp();
  t_public_temp(const t_public_temp&) = delete;
  t_public_temp& operator=(const t_public_temp&) = delete;

  const std::filesystem::path& path() { return folder_.path(); }

private:
  t_environment_variable under_tmp_{"TMPDIR", "/tmp"};  // while the folder is made, and after it went
  h_scratch_folder folder_{"vek_public"};
  t_environment_variable into_folder_;
};

}  // namespace test_support
