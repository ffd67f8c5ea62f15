// The engine object: construction with the base table, dispatch, reference counts and tag.
#include "object/h_object.h"

#include <iterator>

#include "object/h_msg.h"
#include "object/handler_table.h"
#include "object/messages.h"

namespace {

const t_handler_row base_table[] = {
    {msg_link, core::on_link, false},
    {msg_save, core::on_save, false},
    {msg_set_tag, core::on_set_tag, false},
    {msg_add_ref, core::on_add_ref, false},
    {msg_release, core::on_release, false},
};

// Counts wrap instead of overflowing, so a count pushed past the largest value turns negative
// and is reported like any other negative count.
int32_t step(int32_t count, int32_t by) {
  return static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(by));
}

// Every object starts with the same chains: build them once and share them with each new object.
struct base_image {
  t_handler_map map;
  base_image() { map.add_rows(base_table, static_cast<uint32_t>(std::size(base_table))); }
};

const t_handler_map& base_chains() {
  static const base_image image;
  return image.map;
}

}  // namespace

i_object::~i_object() noexcept(false) = default;

h_object::h_object(i_objman* owner_, const std::string& name_, uint32_t flags_)
    : tag(0), ref_count(0), owner(owner_), linked(false), name(name_), flags(flags_) {
  handlers.share(base_chains());
}

h_object::~h_object() noexcept(false) = default;

void h_object::register_handlers(const t_handler_row* rows, uint32_t count) {
  handlers.add_rows(rows, count);
}

// Kept out of dispatch so that its common path stays a table lookup and a tail call.
[[gnu::noinline]] core::t_result h_object::dispatch_searched(int32_t msg, void* arg) {
  const t_handler_map::t_chain chain = handlers.find(msg);
  if (chain.empty()) return core::res_unhandled;
  if (chain.size() == 1) return chain.first[0](this, arg);
  t_handler_map::t_frame frame(handlers, chain);
  core::t_result result = core::res_ok;
  while (t_handler handler = frame.next()) {
    result = handler(this, arg);
    if (frame.object_gone() || result == core::res_stop) break;
  }
  return result;
}

[[gnu::noinline]] core::t_result h_object::destroy() {
  delete this;
  return core::res_ok;
}

core::t_result h_object::dispatch(int32_t msg, void* arg) {
  // A lone handler has nothing after it that could be invalidated: no bookkeeping needed. A table
  // never offers msg_destroy's chain as lone, so that message is always taken apart first.
  const t_handler_map::t_entry& entry = handlers.first_bucket(msg);
  if (entry.msg == msg) return entry.lone(this, arg);
  if (msg == msg_destroy) return destroy();
  if (t_handler_map::surely_absent(entry)) return core::res_unhandled;
  return dispatch_searched(msg, arg);
}

namespace core {

t_result on_add_ref(h_object* self, void*) {
  self->ref_count = step(self->ref_count, 1);
  return self->ref_count < 0 ? res_failed : res_ok;
}

t_result on_release(h_object* self, void*) {
  self->ref_count = step(self->ref_count, -1);
  return self->ref_count < 0 ? res_failed : res_ok;
}

t_result on_set_tag(h_object* self, void* arg) {
  const auto* record = static_cast<const h_msg_tag*>(arg);
  if (record == nullptr) return res_failed;
  self->tag = record->value;
  return res_ok;
}

}  // namespace core
