/*
 * Registers faults in the platform's system-call table, asks that table whether each has struck,
 * and resets it at the end; also collects the names below a folder.
 */
#include "planted.h"

#include "platform/platform.h"

namespace test_support {

t_planted::t_planted(const std::vector<t_fault>& faults) : faults_(faults) {
  for (const t_fault& fault : faults_) platform::fail_system_call(fault.call, fault.after, fault.error);
}

t_planted::~t_planted() { platform::restore_system_calls(); }

// An empty list of faults counts as reached.
bool t_planted::all_reached() const {
  for (const t_fault& fault : faults_) {
    if (platform::system_call_failures(fault.call) == 0) return false;
  }
  return true;
}

std::set<std::string> names_in(const std::filesystem::path& folder) {
  std::set<std::string> names;
  std::error_code error;
  // Opening and stepping report through error instead of throwing, so a missing folder gives an
  // empty set.
  for (auto entry = std::filesystem::recursive_directory_iterator(folder, error);
       !error && entry != std::filesystem::recursive_directory_iterator(); entry.increment(error)) {
    names.insert(std::filesystem::relative(entry->path(), folder).generic_string());
  }
  return names;
}

}  // namespace test_support
