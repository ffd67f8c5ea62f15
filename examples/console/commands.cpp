// The console's command table and the commands themselves.
#include "commands.h"

#include <algorithm>
#include <cinttypes>
#include <exception>

#include "object/flags.h"
#include "object/h_msg.h"
#include "module_commands.h"

namespace {

using t_words = std::vector<std::string>;

// ---- Answers ------------------------------------------------------------------------------------

void lines(t_session& session, const t_string_list& items) {
  for (const auto& item : items) answer_line(session, item);
}

std::string result_name(core::t_result result) {
  switch (result) {
    case core::res_ok: return "res_ok";
    case core::res_failed: return "res_failed";
    case core::res_not_found: return "res_not_found";
    case core::res_unhandled: return "res_unhandled";
    case core::res_stop: return "res_stop";
  }
  return "result " + std::to_string(static_cast<int32_t>(result));
}

void fail(t_session& session, core::t_result result, const std::string& what) {
  answer_line(session, "error: " + result_name(result) + ": " + what);
}

// "ok" for success, else the error line naming the result.
void answer(t_session& session, core::t_result result, const std::string& what) {
  if (result == core::res_ok) answer_line(session, "ok");
  else fail(session, result, what);
}

// ---- Looking things up --------------------------------------------------------------------------

// The object that text names (a descriptor, searched in its group list or in "all"), or null
// after an error line.
h_object* object_for(t_session& session, const std::string& text) {
  h_object* found = nullptr;
  const core::t_result result = session.core.find_object(text, &found);
  if (result == core::res_ok && found != nullptr) return found;
  fail(session, result == core::res_ok ? core::res_failed : result, "no object " + text);
  return nullptr;
}

bool group_exists(t_session& session, const std::string& group) {
  t_string_list groups;
  session.core.list_groups(groups);
  for (const auto& name : groups)
    if (name == group) return true;
  fail(session, core::res_not_found, "no group " + group);
  return false;
}

const std::string* optional(const t_words& words, t_words::size_type index) {
  return index < words.size() ? &words[index] : nullptr;
}

// The group that an optional group argument names: "all" when none is given.
std::string group_or_all(const std::string* group) { return group != nullptr ? *group : "all"; }

// How many members of the group a save writes: those with the flag object_saved.
std::size_t saved_members(t_session& session, const std::string& group) {
  t_string_list names;
  session.core.list_group_objects(names, group);
  std::size_t count = 0;
  for (const auto& name : names) {
    // Looked up in the group itself, and in "all" for a group name that a lookup cannot search.
    h_object* member = nullptr;
    if (session.core.find_object(name + ", " + group + ", all", &member) == core::res_ok && member != nullptr &&
        (member->flags & object_saved) != 0)
      ++count;
  }
  return count;
}

// ---- The commands -------------------------------------------------------------------------------

void help(t_session& session, const t_words&);

void quit(t_session& session, const t_words&) { session.quit = true; }

void offers(t_session& session, const t_words&) {
  t_string_list names;
  session.core.list_offered_names(names);
  lines(session, names);
}

void groups(t_session& session, const t_words&) {
  t_string_list names;
  session.core.list_groups(names);
  lines(session, names);
}

void members(t_session& session, const t_words& words) {
  if (!group_exists(session, words[1])) return;
  t_string_list names;
  session.core.list_group_objects(names, words[1]);
  lines(session, names);
}

void create(t_session& session, const t_words& words) {
  h_msg_create request(words[1], session.console, nullptr, false, 0);
  const core::t_result result = session.core.dispatch(msg_create, &request);
  if (result == core::res_ok && request.object != nullptr) answer_line(session, *session.core.object_name(request.object));
  else fail(session, result == core::res_ok ? core::res_failed : result, "cannot create " + words[1]);
}

void deps(t_session& session, const t_words& words) {
  t_string_list failed;
  session.core.create_with_dependencies(words[1], failed);
  for (const auto& descriptor : failed) answer_line(session, "failed: " + descriptor);
  if (failed.empty()) answer_line(session, "ok");
}

void find(t_session& session, const t_words& words) {
  if (h_object* found = object_for(session, words[1])) answer_line(session, *session.core.object_name(found));
}

void remove(t_session& session, const t_words& words) {
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  const std::string* group = optional(words, 2);
  const std::string group_name = group_or_all(group);
  // Leaving "all" destroys the object, and the console is running its own command.
  if (object == session.console && group_name == "all") {
    fail(session, core::res_failed, "the console does not remove itself from all");
    return;
  }
  const core::t_result result = session.core.remove_from_group(object, group);
  answer(session, result,
         result == core::res_not_found ? "no group " + group_name : words[1] + " is not in " + group_name);
}

void join(t_session& session, const t_words& words) {
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  // Refused when the group holds the name already, or when it is the object's own group.
  answer(session, session.core.add_to_group(object, &words[2]), "cannot add " + words[1] + " to " + words[2]);
}

void run(t_session& session, const t_words& words) {
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  send_answers(session);  // the object may run for as long as it likes
  answer(session, object->dispatch(msg_run, nullptr), "run " + words[1]);
}

void links(t_session& session, const t_words& words) {
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  t_string_list every;
  t_string_list critical;
  session.core.list_links(object, every, false);
  session.core.list_links(object, critical, true);
  // The critical names are the critical links in list order, a part of every name's list.
  t_string_list::size_type next_critical = 0;
  for (const auto& name : every) {
    const bool is_critical = next_critical < critical.size() && critical[next_critical] == name;
    if (is_critical) ++next_critical;
    const bool resolves = session.core.find_object(name, nullptr) == core::res_ok;
    answer_line(session, std::string(is_critical ? "critical " : "plain    ") + (resolves ? "resolves " : "missing  ") + name);
  }
}

void unresolved(t_session& session, const t_words& words) {
  const std::string* group = optional(words, 1);
  if (group != nullptr && !group_exists(session, *group)) return;
  t_string_list names;
  session.core.list_unresolved_links(names, group);
  lines(session, names);
}

void link(t_session& session, const t_words&) {
  answer(session, session.core.broadcast(msg_link, nullptr, nullptr), "link");
}

// The manager writes a file that no load takes for a group that is missing or holds nothing to
// save: the console refuses those before the file is touched.
void save(t_session& session, const t_words& words) {
  const std::string* group = optional(words, 3);
  const std::string group_name = group_or_all(group);
  if (!group_exists(session, group_name)) return;
  const std::size_t count = saved_members(session, group_name);
  if (count == 0) {
    fail(session, core::res_failed, "nothing to save in " + group_name);
    return;
  }
  const core::t_result result = session.core.save_cache(words[1], optional(words, 2), group);
  if (result == core::res_ok) answer_line(session, "ok: " + std::to_string(count) + (count == 1 ? " object" : " objects"));
  else fail(session, result, "cannot save " + words[1]);
}

void load(t_session& session, const t_words& words) {
  if (words.size() == 3 && words[2] != "start") {
    answer_line(session, "error: usage: load FILE [start]");
    return;
  }
  std::string start;
  t_string_list skipped;
  if (words.size() == 3) send_answers(session);  // the start object runs
  const core::t_result result = session.core.load_cache(words[1], &start, words.size() == 3, &skipped);
  if (result == core::res_ok || !start.empty()) answer_line(session, "start: " + start);
  for (const auto& block : skipped) answer_line(session, "skipped: " + block);
  answer(session, result, "cannot load " + words[1]);
}

void build(t_session& session, const t_words&) {
  std::string text;
  const uint32_t version = session.core.build_info(text);
  char word[32];
  std::snprintf(word, sizeof word, "version 0x%" PRIx32, version);
  answer_line(session, text);
  answer_line(session, word);
}

// ---- The table ----------------------------------------------------------------------------------

struct t_command {
  const char* name;
  const char* arguments;
  const char* description;
  t_words::size_type least;  // arguments after the name
  t_words::size_type most;
  void (*run)(t_session&, const t_words&);
};

// The names are what scripts call: they stay.
const t_command commands[] = {
    {"help", "", "list the commands", 0, 0, help},
    {"quit", "", "leave the console (so does the end of input)", 0, 0, quit},
    {"offers", "", "the names that the modules offer", 0, 0, offers},
    {"groups", "", "every group", 0, 0, groups},
    {"members", "GROUP", "the objects of a group", 1, 1, members},
    {"create", "DESCRIPTOR", "find or create an object (message 1); prints its name", 1, 1, create},
    {"deps", "DESCRIPTOR", "create an object with what its critical links need; prints what failed", 1, 1, deps},
    {"find", "TEXT", "the object that a descriptor names, in its groups or in all", 1, 1, find},
    {"remove", "OBJECT [GROUP]", "take an object out of a group; out of all destroys it", 1, 2, remove},
    {"join", "OBJECT GROUP", "add an object to a group", 2, 2, join},
    {"run", "OBJECT", "send an object the run message (message 3)", 1, 1, run},
    {"links", "OBJECT", "an object's links: critical or plain, and whether each resolves now", 1, 1, links},
    {"unresolved", "[GROUP]", "the links of a group's objects that do not resolve (all by default)", 0, 1,
     unresolved},
    {"link", "", "send every object the link message (message 4)", 0, 0, link},
    {"save", "FILE [START [GROUP]]", "save a group (all by default) with a start descriptor; counts the objects", 1,
     3, save},
    {"load", "FILE [start]", "load a program cache; with start, link and run it", 1, 2, load},
    {"build", "", "the engine's build text and version word", 0, 0, build},
    {"modules", "", "every module: its file, and whether the file changed since it was loaded", 0, 0, modules_command},
    {"reload", "[MODULE]", "load a module's file again, its objects kept (all changed ones by default)", 0, 1,
     reload_command},
};

void help(t_session& session, const t_words&) {
  for (const t_command& command : commands) {
    std::string usage = command.name;
    if (*command.arguments != '\0') usage += std::string(" ") + command.arguments;
    usage.resize(std::max<std::string::size_type>(usage.size() + 2, 28), ' ');
    answer_line(session, usage + command.description);
  }
}

const t_command* command_named(const std::string& name) {
  for (const t_command& command : commands)
    if (name == command.name) return &command;
  return nullptr;
}

}  // namespace

void run_command(t_session& session, const std::vector<std::string>& words) {
  if (words.empty()) return;
  const t_command* command = command_named(words[0]);
  if (command == nullptr) {
    answer_line(session, "error: unknown command " + words[0] + " (help lists them)");
    return;
  }
  const auto given = words.size() - 1;
  if (given < command->least || given > command->most) {
    answer_line(session, std::string("error: usage: ") + command->name + (*command->arguments ? " " : "") + command->arguments);
    return;
  }
  try {
    command->run(session, words);
  } catch (core::t_result result) {
    fail(session, result, words[0]);
  } catch (const errors::h_except& error) {
    answer_line(session, "error: engine error " + std::to_string(error.code) + ": " + error.text);
  } catch (const std::exception& error) {
    answer_line(session, std::string("error: ") + error.what());
  } catch (...) {
    answer_line(session, "error: unknown exception");
  }
  if (session.at_once) send_answers(session);
}

// The line end by fwrite as well: a C run-time may flush the stream at every "\n" that fputc
// writes (Wine's does), which would send every answer on its own.
void answer_line(t_session& session, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), session.out);
  std::fwrite("\n", 1, 1, session.out);
}

void send_answers(t_session& session) { std::fflush(session.out); }

void answer_error(t_session& session, core::t_result result, const std::string& what) { fail(session, result, what); }
