// copies.cpp: folders of the engine's own and the files copied into them; the mark that tells a
// running engine's folder from one that its engine left behind: a file the engine keeps open
// without leave to delete it, which the system closes however the process ends.
#include "../platform.h"
#include "system_calls.h"
#include "win32_common.h"

#include <cstring>

#include <windows.h>

namespace platform {

using namespace win32;

namespace {

constexpr const char* mark_name = "\\in-use";

// path as a terminated string, in a buffer of the caller's: no allocation.
bool terminated(std::string_view path, char (&buffer)[MAX_PATH]) noexcept {
  if (path.empty() || path.size() + 3 >= sizeof buffer || path.find('\0') != std::string_view::npos) return false;
  std::memcpy(buffer, path.data(), path.size());
  buffer[path.size()] = '\0';
  return true;
}

bool remove_tree_at(char (&path)[MAX_PATH], int depth) noexcept {
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A link or junction is removed itself, never followed.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return sys.DeleteFileA(path) != 0;
  }
  bool emptied = true;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && depth < 16) {
    const size_t length = std::strlen(path);
    std::memcpy(path + length, "\\*", 3);
    WIN32_FIND_DATAA found;
    const HANDLE listing = FindFirstFileA(path, &found);
    path[length] = '\0';
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
        const size_t name = std::strlen(found.cFileName);
        if (length + 1 + name >= MAX_PATH) {
          emptied = false;
          continue;
        }
        path[length] = '\\';
        std::memcpy(path + length + 1, found.cFileName, name + 1);
        if (!remove_tree_at(path, depth + 1)) emptied = false;
        path[length] = '\0';
      } while (FindNextFileA(listing, &found));
      FindClose(listing);
    }
  }
  return sys.RemoveDirectoryA(path) != 0 && emptied;
}

}  // namespace

bool user_folder(std::string& folder, std::string* error) {
  char path[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof path, path);
  if (length == 0 || length > MAX_PATH) {
    set_error(error, GetLastError());
    return false;
  }
  folder.assign(path, length);
  if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return true;
}

bool make_private_folder(const std::string& path, std::string* error) {
  // The folder for temporary files is the user's own: a folder made in it inherits its rights.
  if (CreateDirectoryA(path.c_str(), nullptr)) return true;
  set_error(error, GetLastError());
  return false;
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  if (sys.CopyFileA(from.c_str(), to.c_str(), TRUE)) return true;
  set_error(error, GetLastError());
  sys.DeleteFileA(to.c_str());
  return false;
}

bool remove_empty_folder(std::string_view path) noexcept {
  char native[MAX_PATH];
  return terminated(path, native) && sys.RemoveDirectoryA(native) != 0;
}

bool remove_file(std::string_view path) noexcept {
  char native[MAX_PATH];
  return terminated(path, native) && sys.DeleteFileA(native) != 0;
}

bool remove_tree(std::string_view path) noexcept {
  char native[MAX_PATH];
  return terminated(path, native) && remove_tree_at(native, 0);
}

struct h_folder_mark::t_state {
  HANDLE file = INVALID_HANDLE_VALUE;
};

void give_up(h_folder_mark::t_state* state) noexcept {
  if (state == nullptr) return;
  if (state->file != INVALID_HANDLE_VALUE) CloseHandle(state->file);
  delete state;
}

bool h_folder_mark::hold(const std::string& folder, std::string* error) {
  release();
  // All that allocates comes first: a failed allocation leaves no mark behind.
  const std::string marked = folder + mark_name;
  t_owned<t_state> held(new t_state{INVALID_HANDLE_VALUE});
  // Made and held at once, shared for reading only: nobody can delete it while this process lives.
  const HANDLE file = CreateFileA(marked.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    set_error(error, GetLastError());
    return false;
  }
  held->file = file;
  state = std::move(held);
  return true;
}

void h_folder_mark::release() noexcept { state.reset(); }

bool folder_abandoned(const std::string& folder) noexcept {
  char native[MAX_PATH];
  if (!terminated(folder, native) || std::strlen(native) + std::strlen(mark_name) >= MAX_PATH) return false;
  const DWORD attributes = GetFileAttributesA(native);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  std::strcat(native, mark_name);
  // A mark that can be deleted is held by no process any more.
  return DeleteFileA(native) != 0;
}

}  // namespace platform
