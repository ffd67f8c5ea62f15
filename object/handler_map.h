// The handler chains of one object: for every message number with at least one handler, the
// ordered list of functions that dispatch runs. How the chains are stored and found is the
// library's own business (object/handler_table.h); a module sees the operations and the two words
// of the layout.
//
// A change builds its new chains beside the current ones and switches only when they are
// complete, so a failed allocation (std::bad_alloc passes through) leaves the chains as they were.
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

  // The internals of the table (object/handler_table.h).
  class t_frame;
  struct t_entry;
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

  // The fast answer for dispatch (object/handler_table.h).
  inline const t_entry& first_bucket(int32_t msg) const noexcept;
  static inline bool surely_absent(const t_entry& entry) noexcept;
  t_chain find(int32_t msg) const noexcept;
  bool contains(int32_t msg) const noexcept { return !find(msg).empty(); }
  // True while a chain of more than one handler runs on the object (a lone handler runs without
  // the bookkeeping, so this cannot tell whether one does).
  bool running() const noexcept { return frames_ != nullptr; }

  // All slots in storage order (ascending message number, each chain in run order).
  uint32_t size() const noexcept;
  int32_t message_at(uint32_t index) const noexcept;
  t_handler handler_at(uint32_t index) const noexcept;

private:
  void replace(const t_table* next);
  void detach_running_chains();

  // The index of the current table: all that dispatch reads from the object besides its virtual
  // table.
  const t_entry* entries_;
  t_frame* frames_ = nullptr;  // innermost running dispatch on this object
};
