// library_names.h: the module file that a loaded library stands for, for the crash report. The
// engine may load a module from a copy of its file; a fault in it, its static constructors
// included, is reported under the file the copy was made from. A fixed table that the backends
// fill around a load and empty at the unload, and that the crash handler reads after a fault:
// nothing here allocates or locks. An entry is found by the identity of the file that is loaded
// (t_file_identity's two numbers), known before the load, and let go by the library's handle.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace platform {

class t_library_names {
public:
  static constexpr size_t most_libraries = 256;
  static constexpr size_t longest_name = 4096;  // with its terminating NUL; longer names are cut

  // Names the file of that identity by the n bytes of `name`, before it is loaded: the entry's
  // number, or -1 when the table is full (the library is then reported by its own file).
  int name(uint64_t volume, uint64_t index, const char* name, size_t n) noexcept;
  // The entry's library has loaded as `library`, or did not load (null): then it goes.
  void loaded(int entry, const void* library) noexcept;
  // The library is unloaded: its entry goes.
  void forget(const void* library) noexcept;
  // The name of the loaded file of that identity, or null.
  const char* find(uint64_t volume, uint64_t index) const noexcept;
  // The name of a library once loaded (where the system tells the library, not its file), or null.
  const char* find_loaded(const void* library) const noexcept;

private:
  static constexpr uint32_t free_entry = 0, filling = 1, named = 2;
  struct t_entry {
    std::atomic<uint32_t> state{free_entry};  // named only once the fields below are whole
    uint64_t volume = 0;
    uint64_t index = 0;
    std::atomic<const void*> library{nullptr};  // set once loaded
    char name[longest_name] = {};
  };
  t_entry entries_[most_libraries];
};

// The process's table, filled by load_library and read by the crash handler.
extern constinit t_library_names library_names;

}  // namespace platform
