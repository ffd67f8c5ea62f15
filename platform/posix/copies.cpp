// copies.cpp: folders of the engine's own and the files copied into them; the mark that tells a
// running engine's folder from one that its engine left behind.
#include "../platform.h"
#include "posix_common.h"
#include "system_calls.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

using namespace posix;

namespace {

// The mark's file in a folder; made under another name and renamed once locked, so that nobody
// finds it unlocked while its maker lives.
constexpr const char* mark_name = "in-use";
constexpr const char* mark_making = "in-use.making";

// path as a terminated string, in a buffer of the caller's: no allocation.
bool terminated(std::string_view path, char (&buffer)[PATH_MAX]) noexcept {
  if (path.empty() || path.size() >= sizeof buffer || path.find('\0') != std::string_view::npos) return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  return true;
}

// Removes what the folder open at fd holds, then nothing else; links are removed, not followed.
bool empty_folder(int fd, int depth) noexcept {
  DIR* const folder = fdopendir(fd);
  if (folder == nullptr) {
    close(fd);
    return false;
  }
  bool emptied = true;
  while (const dirent* entry = readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info;
    if (fstatat(dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
      emptied = false;
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      const int inner = depth < 16 ? openat(dirfd(folder), entry->d_name,
                                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                   : -1;
      if (inner < 0 || !empty_folder(inner, depth + 1) || unlinkat(dirfd(folder), entry->d_name, AT_REMOVEDIR) != 0)
        emptied = false;
    } else if (unlinkat(dirfd(folder), entry->d_name, 0) != 0) {
      emptied = false;
    }
  }
  closedir(folder);
  return emptied;
}

}  // namespace

bool make_private_folder(const std::string& path, std::string* error) {
  if (mkdir(path.c_str(), S_IRWXU) == 0) return true;
  set_error(error, errno);
  return false;
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  const int source = sys.open(native_path(from).c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
  if (source < 0) {
    set_error(error, errno);
    return false;
  }
  struct stat info;
  const bool stated = fstat(source, &info) == 0;
  if (!stated || !S_ISREG(info.st_mode)) {
    set_error(error, stated ? EINVAL : errno);
    sys.close(source);
    return false;
  }
  const int target = sys.open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR | S_IXUSR);
  if (target < 0) {
    set_error(error, errno);
    sys.close(source);
    return false;
  }
  // Copied in the kernel; a short count (the file shrank meanwhile) ends the copy at what was read.
  bool copied = true;
  for (off_t done = 0; copied && done < info.st_size;) {
    const ssize_t sent = sys.sendfile(target, source, nullptr, size_t(info.st_size - done));
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0) {
      set_error(error, errno);
      copied = false;
    } else if (sent == 0) {
      break;
    } else {
      done += sent;
    }
  }
  sys.close(source);
  if (sys.close(target) != 0 && copied) {
    set_error(error, errno);
    copied = false;
  }
  if (!copied) sys.unlink(to.c_str());
  return copied;
}

bool remove_file(std::string_view path) noexcept {
  char native[PATH_MAX];
  return terminated(path, native) && sys.unlink(native) == 0;
}

bool remove_empty_folder(std::string_view path) noexcept {
  char native[PATH_MAX];
  return terminated(path, native) && sys.rmdir(native) == 0;
}

bool remove_tree(std::string_view path) noexcept {
  char native[PATH_MAX];
  if (!terminated(path, native)) return false;
  const int fd = open(native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unlink(native) == 0;
  const bool emptied = empty_folder(fd, 0);
  return rmdir(native) == 0 && emptied;
}

struct h_folder_mark::t_state {
  int fd = -1;
};

void give_up(h_folder_mark::t_state* state) noexcept {
  if (state == nullptr) return;
  if (state->fd >= 0) close(state->fd);
  delete state;
}

bool h_folder_mark::hold(const std::string& folder, std::string* error) {
  release();
  // All that allocates comes first: a failed allocation leaves no mark half made.
  const std::string making = folder + "/" + mark_making;
  const std::string marked = folder + "/" + mark_name;
  t_owned<t_state> held(new t_state);
  const int fd = open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
  if (fd < 0) {
    set_error(error, errno);
    return false;
  }
  held->fd = fd;
  int locked;
  while ((locked = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (locked != 0 || rename(making.c_str(), marked.c_str()) != 0) {
    const int code = errno;
    unlink(making.c_str());
    set_error(error, code);
    return false;
  }
  state = std::move(held);
  return true;
}

void h_folder_mark::release() noexcept { state.reset(); }

bool folder_abandoned(const std::string& folder) noexcept {
  char native[PATH_MAX];
  if (!terminated(folder, native)) return false;
  struct stat info;
  if (lstat(native, &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return false;
  const int dir = open(native, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  const int fd = openat(dir, mark_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  close(dir);
  if (fd < 0) return false;
  struct stat mark;
  // Only a regular file of ours: a lock on anything else tells nothing.
  bool abandoned = fstat(fd, &mark) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == geteuid() &&
                   flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return abandoned;
}

}  // namespace platform
