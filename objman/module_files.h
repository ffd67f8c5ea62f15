// What the manager knows of each module's file: where it was loaded from and what it was then,
// so that a changed file can be told; and the engine's own folder of copies, from which a reload
// loads a module, so that the module's file stays free to be rebuilt while its copy is in use and
// the loader never takes the new file for the image it already holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/platform.h"

// Which file a path leads to, its size and modification time; equal stamps: the file has not been
// replaced or rewritten, as far as the file system tells (a copy may keep the time it copies).
struct t_file_stamp {
  bool exists = false;
  platform::t_file_identity identity;
  uint64_t size = 0;
  int64_t written = 0;  // last written, in the system's finest ticks
  bool operator==(const t_file_stamp&) const = default;
};

t_file_stamp stamp_of(const std::string& path);

struct t_module_file {
  std::string path;        // the module's file, as message 0 named it
  t_file_stamp stamp;      // what it was when it was loaded
  std::string copy;        // the copy the library is loaded from; empty: the file itself
};

// True when the file the stamp was taken of is still there under its path but its content was
// written over in place (same file, other size or time): a library loaded from it in place may no
// longer be what is mapped.
bool rewritten_in_place(const t_file_stamp& loaded, const t_file_stamp& now);

// A folder of the engine's own under the system's folder for temporary files, private to its user
// from the moment it exists, marked as in use while the engine runs, made when the first copy is
// asked for and removed, with what it holds, by clear(). A copy keeps its file's name, in a
// sub-folder numbered by how many copies of that name were made before.
class t_module_copies {
public:
  t_module_copies() = default;
  t_module_copies(const t_module_copies&) = delete;
  t_module_copies& operator=(const t_module_copies&) = delete;
  ~t_module_copies() { clear(); }

  // A fresh copy of the file at path (an engine path): its path, or empty, with the reason in
  // reason, when there is no such file or it cannot be copied. stamp receives the file's stamp as
  // it was copied.
  std::string copy(const std::string& path, t_file_stamp& stamp, std::string& reason);
  // Removes a copy made here, once no library is loaded from it.
  void remove(const std::string& copy) noexcept;
  // Removes the folder and every copy in it.
  void clear() noexcept;

  // Removes the copies folders of this user's engines that no longer run, the engine's own aside.
  void remove_abandoned() const;

private:
  bool make_folder(std::string& reason);

  std::string folder_;  // native; empty until the first copy
  platform::h_folder_mark mark_;
  std::map<std::string, uint32_t> made_;  // by file name: copies of that name made so far
};
