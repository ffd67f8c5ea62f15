// A limit on the process's address space, which makes an allocation of a few hundred megabytes
// fail as it fails in a 32-bit process. The address sanitizer reserves far more than such a limit
// allows, so VEK_ADDRESS_SANITIZER tells the tests to skip it there.
#pragma once

#include <cstdint>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VEK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEK_ADDRESS_SANITIZER 1
#endif
#endif

// Leaves the process `room` bytes of address space beyond what it uses now; for a child process.
inline void limit_address_space(uint64_t room) {
  std::ifstream statm("/proc/self/statm");
  uint64_t pages = 0;
  statm >> pages;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + room;
  setrlimit(RLIMIT_AS, &limit);
}
