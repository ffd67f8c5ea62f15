/*
 * Points TMPDIR at a fresh folder of mode 0711, which others may enter but not list.
 */
#include "public_temp_posix.h"

namespace test_support {

namespace fs = std::filesystem;

// Members end in reverse order: TMPDIR goes back to /tmp, the folder is removed, then the caller's
// own TMPDIR returns.
t_public_temp::t_public_temp() : into_folder_("TMPDIR", folder_.path().c_str()) {
  fs::permissions(folder_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
}

}  // namespace test_support
