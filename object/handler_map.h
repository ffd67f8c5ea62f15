// The handler chains of one object: for every message number with at least one handler, the
// ordered list of functions that dispatch runs.
//
// Storage is one array of (message, handler) slots sorted by message number, each message's chain
// contiguous in run order, with room for eight slots inside the object so that most objects need
// no heap block for their handlers.
//
// Rule for changes while a chain runs (see h_object::dispatch):
//  - A running chain finishes with the handlers it had when its message arrived. Handlers that are
//    added or removed meanwhile take effect from the next dispatch of that message.
//  - When the object is destroyed by one of its own handlers (msg_destroy sent to itself, or
//    removal from the manager's group "all"), every chain running on it stops after that handler;
//    dispatch returns that handler's result and touches the object no more.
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
    t_frame(t_handler_map& map, t_chain chain) noexcept;
    ~t_frame();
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

  t_chain find(int32_t msg) const noexcept;
  bool contains(int32_t msg) const noexcept { return !find(msg).empty(); }

  // All slots in storage order (ascending message number, each chain in run order).
  uint32_t size() const noexcept { return count_; }
  int32_t message_at(uint32_t index) const noexcept { return msgs_[index]; }
  t_handler handler_at(uint32_t index) const noexcept { return fns_[index]; }

private:
  static constexpr uint32_t inline_slots = 8;

  void detach_running_chains();
  void grow();

  t_handler* fns_;
  int32_t* msgs_;
  uint32_t count_ = 0;
  uint32_t capacity_ = inline_slots;
  t_frame* frames_ = nullptr;  // innermost running dispatch on this object
  t_handler inline_fns_[inline_slots];
  int32_t inline_msgs_[inline_slots];
};
