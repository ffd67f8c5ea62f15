#include "module_commands.h"

#include <algorithm>
#include <string>

#include "object/h_msg.h"

namespace {

std::vector<t_module_info> listed_modules(t_session& session) {
  h_msg_modules listing(session.console);
  const core::t_result result = session.core.dispatch(msg_list_modules, &listing);
  if (result != core::res_ok) answer_error(session, result, "the engine lists no modules");
  return listing.modules;
}

// Joins names with ", ".
std::string listed(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// What a reload answered, in one place: a success line only when every object came over; a reload
// refused, or one that lost objects, is one error line naming the module, each object and why.
void answer_reload(t_session& session, const std::string& module, core::t_result result,
                   const h_msg_reload& request) {
  const std::string counts = std::to_string(request.with_state) + " with state, " +
                             std::to_string(request.without_state) + " without";
  if (result != core::res_ok) {
    std::string why = "cannot reload " + module + (request.reason.empty() ? "" : ": " + request.reason);
    if (!request.failed.empty()) why += "; not made again: " + listed(request.failed);
    return answer_error(session, result, why);
  }
  if (!request.failed.empty())
    return answer_error(session, core::res_failed,
                        "reloaded " + module + " (" + counts + "), but no factory made these again, so they are gone: " +
                            listed(request.failed));
  answer_line(session, "reloaded " + module + ": " + counts);
  for (const auto& name : request.made_without_state) answer_line(session, "without state: " + name);
}

void reload_one(t_session& session, const std::string& module) {
  h_msg_reload request(module, session.console);
  const core::t_result result = session.core.dispatch(msg_reload_module, &request);
  answer_reload(session, module, result, request);
}

}  // namespace

void modules_command(t_session& session, const std::vector<std::string>&) {
  for (const t_module_info& module : listed_modules(session)) {
    std::string line = module.name;
    line.resize(std::max<std::string::size_type>(line.size() + 2, 16), ' ');
    line += module.file.empty() ? "(no file)" : module.file;
    if (module.changed) line += "  changed";
    answer_line(session, line);
  }
}

void reload_command(t_session& session, const std::vector<std::string>& words) {
  if (words.size() > 1) return reload_one(session, words[1]);
  bool any = false;
  for (const t_module_info& module : listed_modules(session)) {
    if (!module.changed) continue;
    any = true;
    reload_one(session, module.name);
  }
  if (!any) answer_line(session, "no module file changed");
}
