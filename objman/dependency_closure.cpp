// The dependency closure: an object and, breadth first, every object that its critical links
// name, each made through msg_create to the manager itself.
#include <deque>
#include <unordered_set>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"

void h_obj_man::create_with_dependencies(const std::string& descriptor, t_string_list& failed) {
  std::deque<std::string> pending{descriptor};
  // Only membership is ever asked of the descriptors already handled: a hash set keeps a closure
  // over many objects linear.
  std::unordered_set<std::string> done;
  t_string_list critical;
  while (!pending.empty()) {
    const std::string& current = pending.front();
    h_msg_create request(current, nullptr, nullptr, true, 0);
    if (dispatch(msg_create, &request) != core::res_ok) {
      failed.push_back(current);
    } else if (request.object != nullptr) {
      critical.clear();
      list_links(request.object, critical, true);
      for (std::string& name : critical)
        if (!name.empty() && done.count(name) == 0) pending.push_back(std::move(name));
    }
    // Only now is the descriptor done, so a link to the object's own descriptor is queued again.
    done.insert(std::move(pending.front()));
    pending.pop_front();
  }
}
