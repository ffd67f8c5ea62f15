#include "module_commands.h"

#include <algorithm>

#include "object/h_msg.h"

namespace {

h_msg_modules listed_modules(t_session& session) {
  h_msg_modules listing(session.console);
  const core::t_result result = session.core.dispatch(msg_list_modules, &listing);
  if (result != core::res_ok) answer_error(session, result, "the engine lists no modules");
  return listing;
}

// Why an object could not come over, as the answer names it; empty when it does not.
std::string why_of(const h_msg_reload& request, const std::string& name) {
  for (const t_reload_refusal& refusal : request.refused)
    if (refusal.name == name) return " (" + refusal.why + ")";
  return {};
}

void reload_one(t_session& session, const std::string& module, bool without_state) {
  h_msg_reload request(module, session.console);
  request.go_ahead_without_state = without_state;
  const core::t_result result = session.core.dispatch(msg_reload_module, &request);
  if (result != core::res_ok) {
    answer_error(session, result, "cannot reload " + module + (request.reason.empty() ? "" : ": " + request.reason));
    return;
  }
  answer_line(session, "reloaded " + module + ": " + std::to_string(request.with_state) + " with state, " +
                           std::to_string(request.without_state) + " without");
  for (const auto& name : request.made_without_state)
    answer_line(session, "without state: " + name + why_of(request, name));
  for (const auto& name : request.failed) answer_line(session, "failed: " + name + why_of(request, name));
}

}  // namespace

void modules_command(t_session& session, const std::vector<std::string>&) {
  const h_msg_modules listing = listed_modules(session);
  for (const t_module_info& module : listing.modules) {
    std::string line = module.name;
    line.resize(std::max<std::string::size_type>(line.size() + 2, 16), ' ');
    line += module.file.empty() ? "(no file)" : module.file;
    if (std::find(listing.rewritten.begin(), listing.rewritten.end(), module.name) != listing.rewritten.end()) {
      line += "  written over in place";
    } else if (module.changed) {
      line += "  changed";
    }
    answer_line(session, line);
  }
  for (const t_refused_module& refused : listing.refused)
    answer_line(session, "refused: " + refused.file + ": " + refused.reason);
}

void reload_command(t_session& session, const std::vector<std::string>& words) {
  std::vector<std::string> named(words.begin() + 1, words.end());
  const bool without_state = !named.empty() && named.front() == "--without-state";
  if (without_state) named.erase(named.begin());
  if (named.size() > 1) return answer_error(session, core::res_failed, "reload takes one module");
  if (!named.empty()) return reload_one(session, named.front(), without_state);
  bool any = false;
  for (const t_module_info& module : listed_modules(session).modules) {
    if (!module.changed) continue;
    any = true;
    reload_one(session, module.name, without_state);
  }
  if (!any) answer_line(session, "no module file changed");
}
