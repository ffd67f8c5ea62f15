/*
 * Turns the console's module commands into messages for the object manager and its replies into
 * answer lines. Each command builds a message with the console as sender, dispatches it, and then
 * reads the results out of that same message object. Listing feeds both commands: one prints it,
 * the other picks the changed modules from it when no module is named. Every reload goes through
 * one helper and is answered on its own, so one that fails does not keep the next from being
 * tried.
 */
#include "module_commands.h"

#include <algorithm>
#include <string>

#include "object/h_msg.h"

namespace {

// A failed dispatch is answered here, and the listing is still returned as the message holds it,
// so callers can loop over it without a check of their own.
h_msg_modules listed_modules(t_session& session) {
  h_msg_modules listing(session.console);
  const core::t_result result = session.core.dispatch(msg_list_modules, &listing);
  if (result != core::res_ok) answer_error(session, result, "the engine lists no modules");
  return listing;
}

// Why an object could not come over, as the answer names it; empty when it does not.
std::string why_of(const h_msg_reload& request, const std::string& name) {
  // The first refusal with this name gives the reason; later ones for the same name are not shown.
  for (const t_reload_refusal& refusal : request.refused)
    if (refusal.name == name) return " (" + refusal.why + ")";
  return {};
}

// Joins names with ", ", each with why it could not come over.
std::string listed(const h_msg_reload& request, const std::vector<std::string>& names) {
  std::string text;
  // Names a and b, with a reason only for a, come out as "a (reason), b".
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name + why_of(request, name);
  return text;
}

// What a reload answered, in one place: a success line only when no object was lost; a reload
// refused, or one that lost objects, is one error line naming the module, each object and why.
void answer_reload(t_session& session, const std::string& module, core::t_result result,
                   const h_msg_reload& request) {
  const std::string counts = std::to_string(request.with_state) + " with state, " +
                             std::to_string(request.without_state) + " without";
  if (result != core::res_ok) {
    std::string why = "cannot reload " + module + (request.reason.empty() ? "" : ": " + request.reason);
    if (!request.failed.empty()) why += "; not made again: " + listed(request, request.failed);
    return answer_error(session, result, why);
  }
  // The dispatch itself succeeded here, yet objects are gone, so res_failed is given in place of
  // the ok result to make the answer an error line.
  if (!request.failed.empty()) {
    std::string why = "reloaded " + module + " (" + counts + "), but no factory made these again, so they are gone: " +
                      listed(request, request.failed);
    if (!request.made_without_state.empty()) why += "; made without state: " + listed(request, request.made_without_state);
    return answer_error(session, core::res_failed, why);
  }
  answer_line(session, "reloaded " + module + ": " + counts);
  // These objects exist again, so they follow the success line as plain lines and not as errors.
  for (const auto& name : request.made_without_state)
    answer_line(session, "without state: " + name + why_of(request, name));
}

void reload_one(t_session& session, const std::string& module, bool without_state) {
  h_msg_reload request(module, session.console);
  request.go_ahead_without_state = without_state;
  const core::t_result result = session.core.dispatch(msg_reload_module, &request);
  answer_reload(session, module, result, request);
}

}  // namespace

void modules_command(t_session& session, const std::vector<std::string>&) {
  const h_msg_modules listing = listed_modules(session);
  for (const t_module_info& module : listing.modules) {
    std::string line = module.name;
    // Pads the name to 16 columns, or to two spaces past a longer one: 5 characters fill up to 16,
    // while 15 become 17.
    line.resize(std::max<std::string::size_type>(line.size() + 2, 16), ' ');
    line += module.file.empty() ? "(no file)" : module.file;
    // Tested before the changed flag, so a module that is both gets only this note.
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
  // Skips the command's own name, so words must hold at least that one entry.
  std::vector<std::string> named(words.begin() + 1, words.end());
  // The option is recognised only as the first word after the command.
  const bool without_state = !named.empty() && named.front() == "--without-state";
  if (without_state) named.erase(named.begin());
  if (named.size() > 1) return answer_error(session, core::res_failed, "reload takes one module");
  if (!named.empty()) return reload_one(session, named.front(), without_state);
  bool any = false;
  // The loop keeps this one listing alive to its end, so the reloads made inside it do not alter
  // what it walks over.
  for (const t_module_info& module : listed_modules(session).modules) {
    if (!module.changed) continue;
    any = true;
    reload_one(session, module.name, without_state);
  }
  if (!any) answer_line(session, "no module file changed");
}
