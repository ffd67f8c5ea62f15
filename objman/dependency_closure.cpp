// The dependency closure: an object and, breadth first, every object that its critical links
// name, each made through msg_create to the manager itself.
#include <deque>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/name_index.h"

void h_obj_man::create_with_dependencies(const std::string& descriptor, t_string_list& failed) {
  // One queue holds both working lists: the entries before `next` are the done list, in the
  // order of handling, and the rest is the pending list. A deque never moves its elements, so
  // the done index can keep views of them; asking it replaces the search of the done list, which
  // would make a closure over many objects quadratic. The index holds, for each descriptor done,
  // the object whose links were queued for it, or the manager itself while none was.
  std::deque<std::string> queue{descriptor};
  t_name_index done;
  h_object* const not_followed = this;  // never a created object: the manager is in no group
  t_string_list critical;
  for (size_t next = 0; next < queue.size(); ++next) {
    const std::string& current = queue[next];
    h_msg_create request(current, nullptr, nullptr, true, 0);
    const bool refused = dispatch(msg_create, &request) != core::res_ok;
    if (refused) failed.push_back(current);
    const bool made = !refused && request.object != nullptr;
    // The descriptor is done from here on; a link to its own text is queued once more only at its
    // first handling, when it was not done yet.
    h_object* const earlier = done.exchange(current, made ? request.object : not_followed);
    if (earlier != nullptr && earlier != not_followed) {
      done.set(current, earlier);
      // Asked for again before it was handled: its links were queued the first time. Queueing
      // them once more would double every repeat below it, and a row of shared dependencies
      // would grow the work exponentially.
      continue;
    }
    if (!made) continue;
    critical.clear();
    list_links(request.object, critical, true);
    for (std::string& name : critical) {
      if (name.empty()) continue;
      const bool handled = name == current ? earlier != nullptr : done.find(name) != nullptr;
      if (!handled) queue.push_back(std::move(name));
    }
  }
}
