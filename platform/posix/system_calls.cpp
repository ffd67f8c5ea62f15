// system_calls.cpp: the POSIX backend's table of overridable system calls.
#include "system_calls.h"

#include <cerrno>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <unistd.h>

namespace platform {

namespace {

// open takes its mode through "...": the table holds it with a fixed signature.
int open_file(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

}  // namespace

namespace posix {

constinit t_system_calls sys = {
    {"open", open_file, -1, EIO},
    {"read", ::read, -1, EIO},
    {"pwrite", ::pwrite, -1, ENOSPC},
    {"sendfile", ::sendfile, -1, ENOSPC},
    {"fsync", ::fsync, -1, EIO},
    {"close", ::close, -1, EIO, seam::t_failure::after_the_call},
    {"rename", ::rename, -1, EIO},
    {"unlink", ::unlink, -1, EIO},
    {"rmdir", ::rmdir, -1, EIO},
    {"dlopen", ::dlopen, nullptr, EIO},
};

}  // namespace posix

namespace seam {

void set_system_error(uint32_t code) noexcept { errno = static_cast<int>(code); }

t_entries entries() noexcept {
  using posix::sys;
  static t_entry* const all[] = {&sys.open,  &sys.read,   &sys.pwrite, &sys.sendfile, &sys.fsync, &sys.close,
                                 &sys.rename, &sys.unlink, &sys.rmdir,  &sys.dlopen};
  return {all, sizeof all / sizeof all[0]};
}

}  // namespace seam

}  // namespace platform
