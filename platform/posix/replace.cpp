// replace.cpp: a file replaced by a complete, flushed copy through rename, which is atomic within
// one folder. A symbolic link is followed, so that the file it names is replaced, not the link.
#include "../platform.h"
#include "posix_common.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

struct h_file_replacement::t_state {
  std::string target;     // the file to replace, links resolved
  std::string temporary;  // the new content while it is written
  int fd = -1;
};

namespace {

std::string resolved(const std::string& native) {
  struct stat info;
  if (lstat(native.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return native;
  char* real = realpath(native.c_str(), nullptr);
  if (real == nullptr) return native;  // a dangling link is replaced itself
  std::string result = real;
  std::free(real);
  return result;
}

std::string folder_of(const std::string& native) {
  const std::string::size_type slash = native.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : native.substr(0, slash);
}

}  // namespace

h_file_replacement::h_file_replacement() noexcept = default;
h_file_replacement::h_file_replacement(h_file_replacement&& other) noexcept = default;
h_file_replacement& h_file_replacement::operator=(h_file_replacement&& other) noexcept {
  if (this != &other) {
    abandon();
    state = std::move(other.state);
  }
  return *this;
}
h_file_replacement::~h_file_replacement() { abandon(); }

std::string h_file_replacement::temporary_name(const std::string& path) { return path + ".saving"; }

bool h_file_replacement::open(const std::string& path, std::string* error) {
  abandon();
  auto next = std::make_unique<t_state>();
  next->target = resolved(native_path(path));
  next->temporary = temporary_name(next->target);

  mode_t mode = 0666;
  struct stat info;
  const bool exists = stat(next->target.c_str(), &info) == 0;
  if (exists) {
    // The file itself must take writing, as it would if it were written in place; a FIFO must
    // not block the check.
    const int probe = ::open(next->target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (probe < 0) {
      set_error(error, errno);
      return false;
    }
    ::close(probe);
    mode = info.st_mode & 07777;
  }
  unlink(next->temporary.c_str());
  next->fd = ::open(next->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (next->fd < 0) {
    set_error(error, errno);
    return false;
  }
  if (exists) fchmod(next->fd, mode);  // the umask must not change the permissions it replaces
  state = std::move(next);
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
    const ssize_t written = pwrite(state->fd, bytes, chunk, static_cast<off_t>(offset));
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
  if (fsync(state->fd) != 0) {
    set_error(error, errno);
    abandon();
    return false;
  }
  const int closed = ::close(state->fd);
  state->fd = -1;
  if (closed != 0 || rename(state->temporary.c_str(), state->target.c_str()) != 0) {
    set_error(error, errno);
    abandon();
    return false;
  }
  // The rename itself reaches the disk with the folder; a file system that cannot flush a
  // folder has replaced the file all the same.
  const int folder = ::open(folder_of(state->target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    fsync(folder);
    ::close(folder);
  }
  state.reset();
  return true;
}

void h_file_replacement::abandon() noexcept {
  if (state == nullptr) return;
  if (state->fd >= 0) ::close(state->fd);
  unlink(state->temporary.c_str());
  state.reset();
}

}  // namespace platform
