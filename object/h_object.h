// The engine object: every object in the core and in the modules is an h_object, driven only by
// numbered messages through dispatch. Its layout is shared with every module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "object/except.h"
#include "object/export.h"
#include "object/flags.h"
#include "object/handler_map.h"
#include "object/link.h"
#include "object/messages.h"
#include "object/result.h"

class i_objman;

using t_string_list = std::vector<std::string>;

// The destructors may throw (noexcept(false)), so that a module object's destructor can raise an
// engine error: the manager finishes the removal that called it and then passes the error on.
class VEK_SHARED i_object {
public:
  virtual ~i_object() noexcept(false);
  virtual core::t_result dispatch(int32_t msg, void* arg) = 0;
};

class VEK_SHARED h_object : public i_object {
public:
  uint32_t tag;                // stored by msg_set_tag; not interpreted by the core
  int32_t ref_count;           // changed by msg_add_ref / msg_release; never destroys the object
  i_objman* owner;             // the object manager that resolves this object's links
  bool linked;                 // true once msg_link passed every link; false after a critical failure
  t_handler_map handlers;      // message number -> chain of handlers
  std::vector<t_link> links;   // named references, kept in order; filled by the derived class
  std::string name;            // "interface:name"; the key under which the manager files the object
  uint32_t flags;              // class flags: the object_ values of object/flags.h

  // Registers the base table (messages 4, 5, 25, 18, 19); a derived class registers its own
  // table in its constructor, after this one has run.
  h_object(i_objman* owner, const std::string& name, uint32_t flags);
  ~h_object() noexcept(false) override;
  h_object(const h_object&) = delete;
  h_object& operator=(const h_object&) = delete;

  // Adds count rows of a handler table to the chains, in row order.
  void register_handlers(const t_handler_row* rows, uint32_t count);
  template <uint32_t count>
  void register_handlers(const t_handler_row (&rows)[count]) {
    register_handlers(rows, count);
  }

  // Delivers a message: msg_destroy deletes the object (it must live on the free store) and
  // answers res_ok; a number without handlers answers res_unhandled; otherwise the chain runs in
  // order and the last handler's result is returned, res_stop ending the chain at once.
  // Handlers may destroy the object or change its handlers while the chain runs: see the rule in
  // object/handler_map.h.
  core::t_result dispatch(int32_t msg, void* arg) override;

private:
  core::t_result dispatch_searched(int32_t msg, void* arg);
  core::t_result destroy();
};

// The layout that the core and every module built against the SDK share, pinned for each target
// the engine ships for: a change here breaks every module built earlier, so it must be a
// deliberate break of the module contract, never an accident, and it bumps vek_layout_version
// (object/layout_version.h), so that the engine refuses the modules built before it.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"  // h_object is not standard-layout, but fixed
#endif
#if defined(_WIN32) && !defined(_WIN64) && defined(__GLIBCXX__)
static_assert(sizeof(t_handler_map) == 8 && sizeof(h_object) == 68, "h_object layout changed");
static_assert(offsetof(h_object, tag) == 4 && offsetof(h_object, ref_count) == 8 && offsetof(h_object, owner) == 12 &&
                  offsetof(h_object, linked) == 16 && offsetof(h_object, handlers) == 20 &&
                  offsetof(h_object, links) == 28 && offsetof(h_object, name) == 40 && offsetof(h_object, flags) == 64,
              "h_object layout changed");
#elif defined(__x86_64__) && defined(__GLIBCXX__) && !defined(_WIN32)
static_assert(sizeof(t_handler_map) == 16 && sizeof(h_object) == 112, "h_object layout changed");
static_assert(offsetof(h_object, tag) == 8 && offsetof(h_object, ref_count) == 12 && offsetof(h_object, owner) == 16 &&
                  offsetof(h_object, linked) == 24 && offsetof(h_object, handlers) == 32 &&
                  offsetof(h_object, links) == 48 && offsetof(h_object, name) == 72 && offsetof(h_object, flags) == 104,
              "h_object layout changed");
#endif
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// The base handlers, for classes that want to place them in their own tables as well.
namespace core {
t_result on_link(h_object* self, void* arg);       // msg_link: resolve every link through owner
t_result on_save(h_object* self, void* arg);       // msg_save: append the link block
t_result on_set_tag(h_object* self, void* arg);    // msg_set_tag
t_result on_add_ref(h_object* self, void* arg);    // msg_add_ref
t_result on_release(h_object* self, void* arg);    // msg_release
}  // namespace core
