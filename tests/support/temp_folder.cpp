// A fresh folder of the test's own under the system's temporary folder.
#include "temp_folder.h"

#include "files.h"

namespace test_support {

namespace fs = std::filesystem;

// folder_ is declared before root_ and so is made first; swapping the two members would read the
// path of an unconstructed folder.
t_temp_folder::t_temp_folder() : root_(folder_.path()) {}

void t_temp_folder::write(const std::string& relative, const std::string& content) const {
  const fs::path target = root_ / relative;
  fs::create_directories(target.parent_path());
  write_file(target, content);
}

std::string t_temp_folder::read(const std::string& relative) const { return read_file(root_ / relative); }

// True for a folder as well as for a file.
bool t_temp_folder::has(const std::string& relative) const { return fs::exists(root_ / relative); }

void t_temp_folder::copy_in(const fs::path& source, const std::string& relative) const {
  const fs::path target = root_ / relative;
  fs::create_directories(target.parent_path());
  // Without overwrite_existing, copy_file would throw when the target is already there, so a
  // second copy to one place replaces the first.
  fs::copy_file(source, target, fs::copy_options::overwrite_existing);
}

}  // namespace test_support
