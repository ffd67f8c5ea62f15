// copies.cpp: folders of the engine's own and the files copied into them; the mark that tells a
// running engine's folder from one that its engine left behind: a file the engine keeps open
// without leave to delete it, which the system closes however the process ends.
#include "../platform.h"
#include "system_calls.h"
#include "win32_common.h"

#include <cstring>
#include <cwchar>

#include <windows.h>

namespace platform {

using namespace win32;

namespace {

constexpr const wchar_t* mark_name = L"\\in-use";

// The wide form of path, in a buffer of the caller's with room left for a mark's name: no
// allocation.
bool terminated(std::string_view path, wchar_t (&buffer)[MAX_PATH]) noexcept {
  return !path.empty() && to_wide(path, buffer, MAX_PATH - 8, nullptr);
}

bool remove_tree_at(wchar_t (&path)[MAX_PATH], int depth) noexcept {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  // A link or junction is removed itself, never followed.
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    return sys.DeleteFileW(path) != 0;
  }
  bool emptied = true;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 && depth < 16) {
    const size_t length = std::wcslen(path);
    if (length + 3 >= MAX_PATH) return false;
    std::wmemcpy(path + length, L"\\*", 3);
    WIN32_FIND_DATAW found;
    const HANDLE listing = FindFirstFileW(path, &found);
    path[length] = L'\0';
    if (listing != INVALID_HANDLE_VALUE) {
      do {
        if (std::wcscmp(found.cFileName, L".") == 0 || std::wcscmp(found.cFileName, L"..") == 0) continue;
        const size_t name = std::wcslen(found.cFileName);
        if (length + 1 + name >= MAX_PATH) {
          emptied = false;
          continue;
        }
        path[length] = L'\\';
        std::wmemcpy(path + length + 1, found.cFileName, name + 1);
        if (!remove_tree_at(path, depth + 1)) emptied = false;
        path[length] = L'\0';
      } while (FindNextFileW(listing, &found));
      FindClose(listing);
    }
  }
  return sys.RemoveDirectoryW(path) != 0 && emptied;
}

}  // namespace

bool user_folder(std::string& folder, std::string* error) {
  wchar_t path[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  if (length == 0 || length > MAX_PATH) {
    set_error(error, GetLastError());
    return false;
  }
  folder = to_utf8(path, length);
  if (folder.size() > 3 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  return true;
}

bool make_private_folder(const std::string& path, std::string* error) {
  std::wstring name;
  if (!to_wide(path, name, error)) return false;
  // The folder for temporary files is the user's own: a folder made in it inherits its rights.
  if (CreateDirectoryW(name.c_str(), nullptr)) return true;
  set_error(error, GetLastError());
  return false;
}

bool copy_file(const std::string& from, const std::string& to, std::string* error) {
  std::wstring source, target;
  if (!to_wide(from, source, error) || !to_wide(to, target, error)) return false;
  if (sys.CopyFileW(source.c_str(), target.c_str(), TRUE)) return true;
  const DWORD code = GetLastError();
  // A part of a copy is no copy; a file that was there already is not ours to remove.
  if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) sys.DeleteFileW(target.c_str());
  set_error(error, code);
  return false;
}

bool remove_empty_folder(std::string_view path) noexcept {
  wchar_t native[MAX_PATH];
  return terminated(path, native) && sys.RemoveDirectoryW(native) != 0;
}

bool remove_file(std::string_view path) noexcept {
  wchar_t native[MAX_PATH];
  return terminated(path, native) && sys.DeleteFileW(native) != 0;
}

bool remove_tree(std::string_view path) noexcept {
  wchar_t native[MAX_PATH];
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
  std::wstring marked;
  if (!to_wide(folder, marked, error)) return false;
  marked += mark_name;
  t_owned<t_state> held(new t_state{INVALID_HANDLE_VALUE});
  // Made and held at once, shared for reading only: nobody can delete it while this process lives.
  const HANDLE file = CreateFileW(marked.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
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
  wchar_t native[MAX_PATH];
  if (!terminated(folder, native)) return false;
  const DWORD attributes = GetFileAttributesW(native);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return false;
  std::wcscat(native, mark_name);
  // A mark that can be deleted is held by no process any more.
  return sys.DeleteFileW(native) != 0;
}

}  // namespace platform
