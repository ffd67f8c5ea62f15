// semaphore.cpp: a named semaphore with the lifetime of a Windows one.
// A POSIX named semaphore alone outlives dead processes and would block every later start, so each
// holder also keeps a shared flock on a presence file: when no live process holds that lock, the
// semaphore counts as absent and the next creator starts afresh. The files live in a folder of the
// user's own, checked for owner and mode, so that no other user can plant, block or signal them.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <climits>
#include <ctime>
#include <fcntl.h>
#include <random>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

struct h_semaphore::t_state {
  sem_t* semaphore = SEM_FAILED;
  std::string semaphore_name;  // of the POSIX semaphore, unique per creation
  uint32_t maximum = 0;
  int presence = -1;  // holders keep a shared flock on it
  int guard = -1;     // an exclusive flock on it serialises create, open, close and release
  std::string presence_path;

  t_state() = default;
  t_state(const t_state&) = delete;
  t_state& operator=(const t_state&) = delete;
  ~t_state() {
    if (semaphore != SEM_FAILED) sem_close(semaphore);
    if (presence >= 0) ::close(presence);
    if (guard >= 0) ::close(guard);
  }
};

namespace {

// ---- The private folder -------------------------------------------------------------------------

std::string describe_mode(mode_t mode) {
  char text[8];
  snprintf(text, sizeof text, "%04o", unsigned(mode & 07777));
  return text;
}

// Refuses what another user owns or could write to.
bool trusted(const struct stat& info, const std::string& path, std::string* error) {
  if (info.st_uid != geteuid()) {
    set_error(error, path + " belongs to user " + std::to_string(info.st_uid) + ", not to this user");
    return false;
  }
  if ((info.st_mode & 077) != 0) {
    set_error(error, path + " is open to other users (mode " + describe_mode(info.st_mode) + ")");
    return false;
  }
  return true;
}

}  // namespace

// XDG_RUNTIME_DIR, else a folder of our own under /tmp.
bool user_folder(std::string& folder, std::string* error) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) {
    folder = runtime;
  } else {
    folder = "/tmp/vek1-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      set_error(error, errno);
      return false;
    }
  }
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0) {
    set_error(error, errno);
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    set_error(error, folder + " is not a folder");
    return false;
  }
  return trusted(info, folder, error);
}

namespace {

int open_trusted(const std::string& path, int flags, std::string* error) {
  const int fd = open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    set_error(error, errno);
    return -1;
  }
  struct stat info;
  if (fstat(fd, &info) != 0) set_error(error, errno);
  else if (!S_ISREG(info.st_mode)) set_error(error, path + " is not a regular file");
  else if (trusted(info, path, error)) return fd;
  ::close(fd);
  return -1;
}

bool valid_name(const std::string& name) {
  return !name.empty() && name.size() <= 128 && name != "." && name != ".." &&
         name.find_first_of("/\\") == std::string::npos;
}

void lock(int fd, int operation) {
  while (flock(fd, operation) != 0 && errno == EINTR) {
  }
}

class t_guard_lock {
public:
  explicit t_guard_lock(int fd) : fd(fd) { lock(fd, LOCK_EX); }
  ~t_guard_lock() { lock(fd, LOCK_UN); }
  t_guard_lock(const t_guard_lock&) = delete;
  t_guard_lock& operator=(const t_guard_lock&) = delete;

private:
  int fd;
};

// ---- The presence record: which POSIX semaphore, and its maximum --------------------------------

bool read_record(int fd, std::string& name, uint32_t& maximum) {
  char buffer[256];
  const ssize_t size = pread(fd, buffer, sizeof buffer - 1, 0);
  if (size <= 0) return false;
  buffer[size] = '\0';
  char semaphore_name[200];
  unsigned long value;
  if (sscanf(buffer, "%199s %lu", semaphore_name, &value) != 2 || semaphore_name[0] != '/' || value == 0 ||
      value > SEM_VALUE_MAX) {
    return false;
  }
  name = semaphore_name;
  maximum = uint32_t(value);
  return true;
}

bool write_record(int fd, const std::string& name, uint32_t maximum) {
  const std::string text = name + " " + std::to_string(maximum) + "\n";
  return ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
}

// Removes what holders that died left behind.
void remove_stale(int presence) {
  std::string name;
  uint32_t maximum;
  if (read_record(presence, name, maximum)) sem_unlink(name.c_str());
}

sem_t* create_fresh(uint32_t initial, std::string& name, std::string* error) {
  static std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    char text[64];
    snprintf(text, sizeof text, "/vek1-%u-%ld-%08x%08x", unsigned(geteuid()), long(getpid()), random(), random());
    // O_EXCL: a semaphore that someone else prepared under this name is never taken over.
    sem_t* semaphore = sem_open(text, O_CREAT | O_EXCL, 0600, initial);
    if (semaphore != SEM_FAILED) {
      try {
        name = text;
      } catch (...) {
        // Without its name recorded nobody could ever remove it.
        sem_close(semaphore);
        sem_unlink(text);
        throw;
      }
      return semaphore;
    }
    if (errno != EEXIST) break;
  }
  set_error(error, errno);
  return SEM_FAILED;
}

enum class t_mode { open_only, create };

// Under the guard, the test for a live holder and the creation are one step: of two processes
// that create at the same moment, exactly one finds no holder.
h_semaphore::t_state* open_state(const std::string& name, t_mode mode, uint32_t initial, uint32_t maximum,
                                 std::string* error, bool* existed) {
  if (existed) *existed = false;
  if (!valid_name(name) || (mode == t_mode::create && (maximum == 0 || initial > maximum ||
                                                       maximum > uint32_t(SEM_VALUE_MAX)))) {
    set_error(error, EINVAL);
    return nullptr;
  }
  std::string folder;
  if (!user_folder(folder, error)) return nullptr;

  auto state = std::make_unique<h_semaphore::t_state>();
  state->guard = open_trusted(folder + "/" + name + ".lock", O_RDWR | O_CREAT, error);
  if (state->guard < 0) return nullptr;
  t_guard_lock guard(state->guard);

  // The state closes what it holds after the guard is unlocked.
  auto fail = [&](int code) -> h_semaphore::t_state* {
    if (code) set_error(error, code);
    return nullptr;
  };

  state->presence_path = folder + "/" + name + ".sem";
  state->presence = open_trusted(state->presence_path, mode == t_mode::create ? O_RDWR | O_CREAT : O_RDWR, error);
  if (state->presence < 0) return fail(0);

  if (flock(state->presence, LOCK_EX | LOCK_NB) == 0) {
    // No live holder: whatever is recorded here is stale.
    remove_stale(state->presence);
    if (mode == t_mode::open_only) {
      unlink(state->presence_path.c_str());
      return fail(ENOENT);
    }
    state->semaphore = create_fresh(initial, state->semaphore_name, error);
    if (state->semaphore == SEM_FAILED) return fail(0);
    state->maximum = maximum;
    bool recorded = false;
    try {
      recorded = write_record(state->presence, state->semaphore_name, maximum);
    } catch (...) {
      sem_unlink(state->semaphore_name.c_str());  // unrecorded, it would outlive every holder
      throw;
    }
    if (!recorded) {
      const int code = errno;
      sem_unlink(state->semaphore_name.c_str());
      return fail(code);
    }
  } else if (errno == EWOULDBLOCK) {
    if (!read_record(state->presence, state->semaphore_name, state->maximum)) {
      set_error(error, state->presence_path + " does not describe a semaphore");
      return fail(0);
    }
    state->semaphore = sem_open(state->semaphore_name.c_str(), 0);
    if (state->semaphore == SEM_FAILED) return fail(errno);
    if (existed) *existed = true;
  } else {
    return fail(errno);
  }
  // Other holders only ever hold it shared, and no one takes it exclusively without the guard.
  lock(state->presence, LOCK_SH);
  return state.release();
}

}  // namespace

h_semaphore h_semaphore::open_existing(const std::string& name, std::string* error) {
  h_semaphore result;
  result.state.reset(open_state(name, t_mode::open_only, 0, 0, error, nullptr));
  return result;
}

h_semaphore h_semaphore::create(const std::string& name, uint32_t initial, uint32_t maximum, std::string* error,
                                bool* existed) {
  h_semaphore result;
  result.state.reset(open_state(name, t_mode::create, initial, maximum, error, existed));
  return result;
}

bool h_semaphore::is_open() const noexcept { return state != nullptr; }

t_wait_result h_semaphore::wait(uint32_t timeout_ms, std::string* error) {
  if (!state) {
    set_error(error, EBADF);
    return t_wait_result::failed;
  }
  struct timespec deadline;
  if (timeout_ms != 0 && timeout_ms != wait_forever) {
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += long(timeout_ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  for (;;) {
    int result;
    if (timeout_ms == 0) result = sem_trywait(state->semaphore);
    else if (timeout_ms == wait_forever) result = sem_wait(state->semaphore);
    else result = sem_timedwait(state->semaphore, &deadline);
    if (result == 0) return t_wait_result::signalled;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == ETIMEDOUT) return t_wait_result::timed_out;
    set_error(error, errno);
    return t_wait_result::failed;
  }
}

bool h_semaphore::release(std::string* error) {
  if (!state) {
    set_error(error, EBADF);
    return false;
  }
  // Only releases raise the count, and they all hold the guard: the check cannot go stale.
  t_guard_lock guard(state->guard);
  int value = 0;
  if (sem_getvalue(state->semaphore, &value) != 0) {
    set_error(error, errno);
    return false;
  }
  if (value >= 0 && uint32_t(value) >= state->maximum) {
    set_error(error, "the semaphore's count is already at its maximum of " + std::to_string(state->maximum));
    return false;
  }
  if (sem_post(state->semaphore) != 0) {
    set_error(error, errno);
    return false;
  }
  return true;
}

void h_semaphore::close() noexcept { state.reset(); }

void give_up(h_semaphore::t_state* state) noexcept {
  {
    t_guard_lock guard(state->guard);
    sem_close(state->semaphore);
    state->semaphore = SEM_FAILED;
    // The last holder takes the semaphore with it.
    if (flock(state->presence, LOCK_EX | LOCK_NB) == 0) {
      sem_unlink(state->semaphore_name.c_str());
      unlink(state->presence_path.c_str());
    }
    ::close(state->presence);
    state->presence = -1;
  }
  delete state;
}

}  // namespace platform
