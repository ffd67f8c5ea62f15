// The handler chains of one object: for every message number with at least one handler, the
// ordered list of functions that dispatch runs.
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
// large table (no more than a bound: numbers that defeat the hash are found by a binary search). The first hash needs nothing from the object but the index's address: over
// objects that are not in the caches, dispatch has the bucket's offset ready before the object's
// line arrives, and only the probe and the call wait for it.
//
// A change builds its new table beside the current one and switches only when it is complete, so
// a failed allocation (std::bad_alloc passes through) leaves the chains as they were.
//
// Rule for changes while a chain runs (see h_object::dispatch):
//  - A running chain finishes with the handlers it had when its message arrived. Handlers that are
//    added or removed meanwhile take effect from the next dispatch of that message.
//  - When the object is destroyed by one of its own handlers (msg_destroy sent to itself, or
//    removal from the manager's group "all"), every chain running on it stops after that handler;
//    dispatch returns that handler's result and touches the object no more.
//
// The map lives inside h_object, so its members below are part of the layout that the core and
// every module share; object/h_object.h pins it.
#pragma once

#include <cstdint>

#include "object/export.h"
#include "object/result.h"

class h_object;

// A message handler: a plain function of the receiving object and the message argument.
using t_handler = core::t_result (*)(h_object* self, void* arg);

// One row of a class's static handler table.
struct t_handler_row {
  int32_t msg;        // the message the handler answers
  t_handler handler;  // the function to run
  bool at_front;      // true: inserted before the chain's first handler; false: appended
};

class VEK_SHARED t_handler_map {
public:
  // A chain: the handlers of one message, in run order. Empty when the message has none.
  struct t_chain {
    const t_handler* first = nullptr;
    const t_handler* last = nullptr;
    const t_handler* begin() const { return first; }
    const t_handler* end() const { return last; }
    uint32_t size() const { return static_cast<uint32_t>(last - first); }
    bool empty() const { return first == last; }
  };

  // Bookkeeping of one running dispatch; lives on the dispatching thread's stack.
  class t_frame {
  public:
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"  // the destructor unlinks the frame again
#endif
    t_frame(t_handler_map& map, t_chain chain) noexcept
        : map_(&map), outer_(map.frames_), next_(chain.first), end_(chain.last) {
      map.frames_ = this;
    }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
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
  struct t_entry {
    int32_t msg;
    uint32_t first;
    t_handler lone;
  };
  static constexpr uint32_t no_chain = 0xFFFFFFFFu;
  static constexpr uint32_t two_buckets = 0x80000000u;
  static constexpr uint32_t not_lone = 0x40000000u;
  static constexpr uint32_t slot_bits = ~(two_buckets | not_lone);
  // The first hash, the same for every table: the top first_bits bits of msg * first_multiplier.
  static constexpr uint32_t first_bits = 6;
  static constexpr uint32_t first_buckets = uint32_t{1} << first_bits;
  static constexpr uint32_t first_multiplier = 0x9E3779B1u;
  static constexpr uint32_t first_of(int32_t msg) noexcept {
    return (static_cast<uint32_t>(msg) * first_multiplier) >> (32 - first_bits);
  }
  struct t_table;

  t_handler_map() noexcept;  // no chains
  ~t_handler_map();
  t_handler_map(const t_handler_map&) = delete;
  t_handler_map& operator=(const t_handler_map&) = delete;

  // Adds count rows to the chains, in row order: each handler before its chain's first handler
  // or after its last. One sort and one merge of the rows, however many there are.
  void add_rows(const t_handler_row* rows, uint32_t count);
  void add(int32_t msg, t_handler handler, bool at_front);
  // Removes the first occurrence of handler from the chain of msg; false when it is not there.
  // A chain that loses its last handler is gone: its message counts as unhandled again.
  bool remove(int32_t msg, t_handler handler);
  // Makes this map, which has no chains yet, hold the chains of other, a map that never changes
  // again (a prepared image).
  void share(const t_handler_map& other);

  // The fast answer for dispatch: msg's first bucket. When it names msg, its handler is msg's
  // whole chain. When it is empty, or holds a single handler of another message in a table
  // without a second hash, msg has no chain (a message sits in the table's own region only when
  // its first bucket is taken). Otherwise: find.
  const t_entry& first_bucket(int32_t msg) const noexcept {
    return entries_[first_of(msg)];
  }
  static bool surely_absent(const t_entry& entry) noexcept {
    return entry.first == no_chain || (entry.first & (two_buckets | not_lone)) == 0;
  }
  t_chain find(int32_t msg) const noexcept;
  bool contains(int32_t msg) const noexcept { return !find(msg).empty(); }

  // All slots in storage order (ascending message number, each chain in run order).
  uint32_t size() const noexcept;
  int32_t message_at(uint32_t index) const noexcept;
  t_handler handler_at(uint32_t index) const noexcept;

private:
  void replace(const t_table* next);
  void detach_running_chains();

  // The index of the current table, which the table header (its second hash, whether it is
  // shared) precedes: all that dispatch reads from the object besides its virtual table.
  const t_entry* entries_;
  t_frame* frames_ = nullptr;  // innermost running dispatch on this object
};
