// The handler chains of one object: for every message number with at least one handler, the
// ordered list of functions that dispatch runs.
//
// Storage is one array of (message, handler) slots sorted by message number, each message's chain
// contiguous in run order, with room for eight slots inside the object so that most objects need
// no heap block for their handlers. A small table indexed by the message number's low bits finds
// a chain without searching; a message whose bucket another message holds is searched for.
//
// Rule for changes while a chain runs (see h_object::dispatch):
//  - A running chain finishes with the handlers it had when its message arrived. Handlers that are
//    added or removed meanwhile take effect from the next dispatch of that message.
//  - When the object is destroyed by one of its own handlers (msg_destroy sent to itself, or
//    removal from the manager's group "all"), every chain running on it stops after that handler;
//    dispatch returns that handler's result and touches the object no more.
//
// The map lives inside h_object, so its fields and sizes (inline_slots, bucket_count and the
// order of the members below) are part of the layout that the core and every module share;
// object/h_object.h pins it.
#pragma once

#include <algorithm>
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
    t_handler* own_copy_ = nullptr;  // the rest of the chain, once the map changed under it
  };

  t_handler_map() noexcept;
  ~t_handler_map();
  t_handler_map(const t_handler_map&) = delete;
  t_handler_map& operator=(const t_handler_map&) = delete;

  // Inserts a handler into the chain of msg, before its first handler or after its last.
  void add(int32_t msg, t_handler handler, bool at_front);
  // Removes the first occurrence of handler from the chain of msg; false when it is not there.
  // A chain that loses its last handler is gone: its message counts as unhandled again.
  bool remove(int32_t msg, t_handler handler);
  // Makes an empty map hold what image holds; image must fit the inline slots.
  void copy_from(const t_handler_map& image) noexcept;

  t_chain find(int32_t msg) const noexcept {
    const int32_t* first = std::lower_bound(msgs_, msgs_ + count_, msg);
    const int32_t* last = first;
    while (last != msgs_ + count_ && *last == msg) ++last;
    return {fns_ + (first - msgs_), fns_ + (last - msgs_)};
  }

  // The fast answer for dispatch: the handler when msg's chain is a single handler that the table
  // holds; otherwise null, with absent telling whether msg surely has no chain at all.
  struct t_quick {
    t_handler lone;
    bool absent;
  };
  t_quick quick(int32_t msg) const noexcept {
    const t_bucket bucket = buckets_[bucket_of(msg)];
    if (bucket.length == 1 && msgs_[bucket.start] == msg) return {fns_[bucket.start], false};
    return {nullptr, bucket.length == 0};
  }
  bool contains(int32_t msg) const noexcept { return !find(msg).empty(); }

  // All slots in storage order (ascending message number, each chain in run order).
  uint32_t size() const noexcept { return count_; }
  int32_t message_at(uint32_t index) const noexcept { return msgs_[index]; }
  t_handler handler_at(uint32_t index) const noexcept { return fns_[index]; }

private:
  static constexpr uint32_t inline_slots = 8;

  // Where a message's chain starts and how long it is; length 0: no message of this bucket has
  // a chain; not_indexed: search.
  struct t_bucket {
    uint8_t start;
    uint8_t length;
  };
  static constexpr uint32_t bucket_count = 8;
  static constexpr uint8_t not_indexed = 255;
  static uint32_t bucket_of(int32_t msg) noexcept { return static_cast<uint32_t>(msg) & (bucket_count - 1); }

  void detach_running_chains();
  void grow();
  void claim(int32_t msg);
  void reclaim(uint32_t bucket);
  void index_all();

  t_handler* fns_;
  int32_t* msgs_;
  uint32_t count_ = 0;
  uint32_t capacity_ = inline_slots;
  t_frame* frames_ = nullptr;  // innermost running dispatch on this object
  t_handler inline_fns_[inline_slots];
  int32_t inline_msgs_[inline_slots];
  t_bucket buckets_[bucket_count] = {};
};
