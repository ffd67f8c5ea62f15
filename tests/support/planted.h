// Failures planted in the platform's table of system calls for the length of a test step, and the
// rows of failures that each backend's file operations must survive (planted_posix.cpp,
// planted_win32.cpp): the calls differ, the outcome each must have does not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace test_support {

struct t_fault {
  const char* call;  // the table's name for it
  uint32_t after;    // calls that go through first
  uint32_t error;    // the system's error code it fails with; 0: the table's own
};

struct t_planted_case {
  const char* what;
  std::vector<t_fault> faults;
  bool fails;  // the operation fails (else it succeeds all the same)
};

// Replacing an existing file: opening it, writing the new content, committing it.
extern const std::vector<t_planted_case> replacement_cases;
// Copying a file to a new name.
extern const std::vector<t_planted_case> copy_cases;
// The call that loads a library, and the one that removes a file.
extern const char* const load_call;
extern const char* const remove_call;

// Plants the faults while it lives; every table entry is the system's own again after it.
class t_planted {
public:
  explicit t_planted(const std::vector<t_fault>& faults);
  ~t_planted();
  t_planted(const t_planted&) = delete;
  t_planted& operator=(const t_planted&) = delete;
  // Every planted fault has made its call fail at least once.
  bool all_reached() const;

private:
  std::vector<t_fault> faults_;
};

// The names in a folder, and in its sub-folders as "sub/name".
std::set<std::string> names_in(const std::filesystem::path& folder);

}  // namespace test_support
