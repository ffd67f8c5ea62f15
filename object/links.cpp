// The base handlers for links: resolving them (msg_link) and writing the link block (msg_save).
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_objman.h"
#include "object/stream.h"

namespace core {

t_result on_link(h_object* self, void*) {
  t_result result = res_ok;
  try {
    // By index: a lookup may re-enter the manager, and the list must not be walked by iterator.
    for (size_t i = 0; i < self->links.size(); ++i) {
      t_link& link = self->links[i];
      result = self->owner->find_object(link.name, link.target);
      if (result != res_ok) {
        if (link.target != nullptr) *link.target = nullptr;
        if ((link.flags & link_critical) != 0) throw result;
      }
    }
  } catch (t_result) {
    self->linked = false;
    throw errors::h_except_sync(err_sync);
  }
  self->linked = true;
  return result;
}

t_result on_save(h_object* self, void* arg) {
  auto* record = static_cast<h_msg_save*>(arg);
  if (record == nullptr || record->stream == nullptr) return res_failed;
  std::ostream& out = *record->stream;
  write_u32(out, static_cast<uint32_t>(self->links.size()));
  for (const t_link& link : self->links) write_string(out, link.name);
  return res_ok;
}

}  // namespace core
