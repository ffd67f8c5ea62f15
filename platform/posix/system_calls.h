// system_calls.h: the POSIX backend's table of the system calls whose failure the replacement, the
// loader and the copies must survive. The backend calls sys.open(...) where it would call
// ::open(...); see ../system_call.h.
#pragma once

#include <sys/types.h>

#include "../system_call.h"

namespace platform::posix {

struct t_system_calls {
  seam::t_call<int (*)(const char*, int, mode_t), int> open;
  seam::t_call<ssize_t (*)(int, void*, size_t), ssize_t> read;
  seam::t_call<ssize_t (*)(int, const void*, size_t, off_t), ssize_t> pwrite;
  seam::t_call<ssize_t (*)(int, int, off_t*, size_t), ssize_t> sendfile;
  seam::t_call<int (*)(int), int> fsync;
  seam::t_call<int (*)(int), int> close;
  seam::t_call<int (*)(const char*, const char*), int> rename;
  seam::t_call<int (*)(const char*), int> unlink;
  seam::t_call<int (*)(const char*), int> rmdir;
  seam::t_call<void* (*)(const char*, int), void*> dlopen;
};
extern t_system_calls sys;

}  // namespace platform::posix
