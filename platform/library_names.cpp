/*
 * Keeps a fixed table of names for loaded libraries, where an entry's atomic state decides who may
 * use its plain fields. An entry is claimed and filled before the load, then given its handle or
 * freed, and freed again at the unload. Lookups trust only entries in the named state.
 */
#include "platform/library_names.h"

namespace platform {

int t_library_names::name(uint64_t volume, uint64_t index, const char* name, size_t n) noexcept {
  for (size_t i = 0; i < most_libraries; ++i) {
    t_entry& entry = entries_[i];
    uint32_t expected = free_entry;
    if (!entry.state.compare_exchange_strong(expected, filling, std::memory_order_acquire)) continue;
    entry.volume = volume;
    entry.index = index;
    entry.library.store(nullptr, std::memory_order_relaxed);
    size_t size = 0;
    // Stops one short of longest_name to leave room for the NUL: of 5000 bytes, 4095 are kept.
    for (; size < n && size + 1 < longest_name; ++size) entry.name[size] = name[size];
    entry.name[size] = '\0';
    // Published last with release order, so a reader that acquires named sees the fields whole.
    entry.state.store(named, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void t_library_names::loaded(int entry, const void* library) noexcept {
  // The -1 from a full table ends here without effect.
  if (entry < 0 || static_cast<size_t>(entry) >= most_libraries) return;
  if (library != nullptr) {
    entries_[entry].library.store(library, std::memory_order_release);
    return;
  }
  entries_[entry].state.store(free_entry, std::memory_order_release);
}

void t_library_names::forget(const void* library) noexcept {
  if (library == nullptr) return;
  for (t_entry& entry : entries_)
    if (entry.state.load(std::memory_order_acquire) == named && entry.library.load(std::memory_order_acquire) == library)
      entry.state.store(free_entry, std::memory_order_release);
}

const char* t_library_names::find(uint64_t volume, uint64_t index) const noexcept {
  // Ignores the handle, so an entry already matches while its library is still loading.
  for (const t_entry& entry : entries_)
    if (entry.state.load(std::memory_order_acquire) == named && entry.volume == volume && entry.index == index)
      return entry.name;
  return nullptr;
}

const char* t_library_names::find_loaded(const void* library) const noexcept {
  if (library == nullptr) return nullptr;
  for (const t_entry& entry : entries_)
    if (entry.state.load(std::memory_order_acquire) == named && entry.library.load(std::memory_order_acquire) == library)
      return entry.name;
  return nullptr;
}

// Constant initialization makes the table usable before any dynamic initializer runs.
constinit t_library_names library_names;

}  // namespace platform
