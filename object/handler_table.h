// The storage of the handler chains behind object/handler_map.h: the library's own, never
// installed; a module sees none of it.
//
// The chains live in a table that never changes once built: the slots (message, handler) sorted by
// message number, each message's chain contiguous in run order, and a hash index in which every
// message has one of two buckets. Objects whose classes registered the same rows share one
// table, so an object carries only a pointer to it (and one to its running dispatches), and
// dispatch reads the table that its class's other objects keep warm. Changing an object's chains
// gives it a table of its own (or another shared one), never changes a table that others read.
//
// Every message has a first bucket among the first 64 of any table, by a hash that is the same
// for all tables. Each taken first bucket holds one message; the others, only in a table where
// some first buckets are shared, sit in the table's own region behind them, at most half full
// and found by a hash of the table's own, so a table's size is linear in its rows. Dispatch finds
// a message in its first bucket in one probe; one in the region in two, or in a few more in a
// large table (no more than a bound: numbers that defeat the hash are found by a binary search).
// The first hash needs nothing from the object but the index's address: over
// objects that are not in the caches, dispatch has the bucket's offset ready before the object's
// line arrives, and only the probe and the call wait for it.
#pragma once

#include <cstdint>

#include "object/handler_map.h"

namespace handler_table {

inline constexpr uint32_t no_chain = 0xFFFFFFFFu;
inline constexpr uint32_t two_buckets = 0x80000000u;
inline constexpr uint32_t not_lone = 0x40000000u;
inline constexpr uint32_t slot_bits = ~(two_buckets | not_lone);
// The first hash, the same for every table: the top first_bits bits of msg * first_multiplier.
inline constexpr uint32_t first_bits = 6;
inline constexpr uint32_t first_buckets = uint32_t{1} << first_bits;
inline constexpr uint32_t first_multiplier = 0x9E3779B1u;
constexpr uint32_t first_of(int32_t msg) noexcept {
  return (static_cast<uint32_t>(msg) * first_multiplier) >> (32 - first_bits);
}

}  // namespace handler_table

// Bookkeeping of one running dispatch; lives on the dispatching thread's stack. The map points
// to it while it runs, and the destructor unlinks it again (object/CMakeLists.txt tells GCC so).
class t_handler_map::t_frame {
public:
  t_frame(t_handler_map& map, t_chain chain) noexcept
      : map_(&map), outer_(map.frames_), next_(chain.first), end_(chain.last) {
    map.frames_ = this;
  }
  ~t_frame() {
    // Frames end innermost first, also when a handler throws, so this is the map's top frame.
    if (map_ != nullptr) map_->frames_ = outer_;
    if (own_copy_ != nullptr) delete[] own_copy_;
  }
  t_frame(const t_frame&) = delete;
  t_frame& operator=(const t_frame&) = delete;

  // The next handler to run, or null when the chain is done.
  t_handler next() noexcept { return next_ == end_ ? nullptr : *next_++; }
  // True once the object that owns the map has been destroyed.
  bool object_gone() const noexcept { return map_ == nullptr; }

private:
  friend class t_handler_map;
  t_handler_map* map_;
  t_frame* outer_;
  const t_handler* next_;
  const t_handler* end_;
  t_handler* own_copy_ = nullptr;  // the rest of the chain, once its table was freed under it
};

// One bucket of a table's index. A first bucket that holds a chain of a single handler names
// its message and handler, so dispatch needs nothing else; any other first bucket names a
// message that is never looked up in it, and dispatch asks find. first is where the bucket's
// chain starts among the slots (no_chain: the bucket is empty), with two flags: the chain is
// longer than one handler (or is msg_destroy's, which never runs), and the table has a second
// hash, which every taken first bucket of such a table carries. A bucket of the table's own
// region names its message, and its handler when it is lone.
struct t_handler_map::t_entry {
  int32_t msg;
  uint32_t first;
  t_handler lone;
};

// The fast answer for dispatch: msg's first bucket. When it names msg, its handler is msg's
// whole chain. When it is empty, or holds a single handler of another message in a table
// without a second hash, msg has no chain (a message sits in the table's own region only when
// its first bucket is taken). Otherwise: find.
inline const t_handler_map::t_entry& t_handler_map::first_bucket(int32_t msg) const noexcept {
  return entries_[handler_table::first_of(msg)];
}
inline bool t_handler_map::surely_absent(const t_entry& entry) noexcept {
  using namespace handler_table;
  return entry.first == no_chain || (entry.first & (two_buckets | not_lone)) == 0;
}
