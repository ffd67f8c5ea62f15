// replace.cpp: a file replaced by a complete, flushed copy through rename, which is atomic within
// one folder. A symbolic link is followed, so that the file it names is replaced, not the link,
// also when that file does not exist yet; only a regular file is ever replaced.
#include "../platform.h"
#include "../side_name.h"
#include "posix_common.h"
#include "system_calls.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

struct h_file_replacement::t_state {
  std::string target;     // the file to replace, links followed
  std::string temporary;  // the new content while it is written
  int fd = -1;
};

namespace {

std::string folder_of(const std::string& native) {
  const std::string::size_type slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

std::string base_of(const std::string& native) {
  const std::string::size_type slash = native.rfind('/');
  return slash == std::string::npos ? native : native.substr(slash + 1);
}

// The path that a chain of links ends at, a missing one included: that is the file to replace.
// A relative link is read from the link's own folder. False for a chain that does not end.
bool follow_links(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return true;
    std::string text(info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1 : 4096, '\0');
    const ssize_t length = readlink(path.c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<size_t>(length) >= text.size()) return false;
    text.resize(static_cast<size_t>(length));
    path = text[0] == '/' ? text : folder_of(path) + "/" + text;
  }
  errno = ELOOP;
  return false;
}

// Creates a side file that did not exist before, so that no file of the user's is opened.
int create_side_file(const std::string& target, mode_t mode, std::string& name) {
  const std::string folder = folder_of(target) + "/";
  const std::string base = base_of(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + side::candidate(base, static_cast<uint64_t>(getpid()));
    const int fd = sys.open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool h_file_replacement::open(const std::string& path, std::string* error) {
  abandon();
  auto next = std::make_unique<t_state>();
  if (path.find('\0') != std::string::npos) {
    set_error(error, EINVAL);  // the system would take the name only up to the NUL
    return false;
  }
  next->target = native_path(path);
  if (!follow_links(next->target)) {
    set_error(error, errno);
    return false;
  }

  mode_t mode = 0666;
  struct stat info;
  const bool exists = stat(next->target.c_str(), &info) == 0;
  if (exists) {
    // A device, a FIFO, a socket or a folder would be swapped for a regular file.
    if (!S_ISREG(info.st_mode)) {
      set_error(error, path + " is not a regular file");
      return false;
    }
    // The file itself must take writing, as it would if it were written in place; a read-only
    // one counts as writable when its owner could lift the attribute and read it. The old file is
    // never changed for that: the new one carries its permissions, read-only included.
    const int probe = sys.open(next->target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (probe >= 0) {
      sys.close(probe);
    } else if (errno != EACCES || (info.st_mode & S_IWUSR) != 0 || info.st_uid != geteuid() ||
               access(next->target.c_str(), R_OK) != 0) {
      set_error(error, errno);
      return false;
    }
    mode = info.st_mode & 07777;
  }
  next->fd = create_side_file(next->target, mode, next->temporary);
  if (next->fd < 0) {
    set_error(error, errno);
    return false;
  }
  if (exists) fchmod(next->fd, mode);  // the umask must not change the permissions it replaces
  state.reset(next.release());
  return true;
}

bool h_file_replacement::is_open() const noexcept { return state != nullptr && state->fd >= 0; }

bool h_file_replacement::write_at(uint64_t offset, const void* data, size_t n, std::string* error) {
  if (!is_open()) {
    set_error(error, EBADF);
    return false;
  }
  const char* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const size_t chunk = n < size_t{1} << 30 ? n : size_t{1} << 30;
    const ssize_t written = sys.pwrite(state->fd, bytes, chunk, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      set_error(error, written < 0 ? errno : EIO);
      return false;
    }
    bytes += written;
    offset += static_cast<uint64_t>(written);
    n -= static_cast<size_t>(written);
  }
  return true;
}

bool h_file_replacement::commit(std::string* error) {
  if (!is_open()) {
    set_error(error, EBADF);
    return false;
  }
  if (sys.fsync(state->fd) != 0) {
    set_error(error, errno);
    abandon();
    return false;
  }
  const int closed = sys.close(state->fd);
  state->fd = -1;
  if (closed != 0 || sys.rename(state->temporary.c_str(), state->target.c_str()) != 0) {
    set_error(error, errno);
    abandon();
    return false;
  }
  // The rename itself reaches the disk with the folder; a file system that cannot flush a
  // folder has replaced the file all the same.
  const int folder = sys.open(folder_of(state->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (folder >= 0) {
    sys.fsync(folder);
    sys.close(folder);
  }
  state->temporary.clear();  // it is the file now
  state.reset();
  return true;
}

void h_file_replacement::abandon() noexcept { state.reset(); }

void give_up(h_file_replacement::t_state* state) noexcept {
  if (state->fd >= 0) sys.close(state->fd);
  if (!state->temporary.empty()) sys.unlink(state->temporary.c_str());
  delete state;
}

}  // namespace platform
