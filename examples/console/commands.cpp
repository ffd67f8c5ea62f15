// The console's command table and the commands themselves.
#include "commands.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <map>

#include "graphviz.h"
#include "object/flags.h"
#include "object/h_msg.h"
#include "module_commands.h"
#include "object/escaped_text.h"
#include "object/link_graph.h"
#include "words.h"

namespace {

using t_words = std::vector<std::string>;

// ---- Answers ------------------------------------------------------------------------------------

void lines(t_session& session, const t_string_list& items) {
  // An empty list prints nothing at all, not even an "ok".
  for (const auto& item : items) answer_line(session, item);
}

void fail(t_session& session, core::t_result result, const std::string& what) {
  answer_line(session, "error: " + core::result_name(result) + ": " + what);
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
  // A lookup can report res_ok and still leave found null. That is turned into res_failed here, so
  // an error line never reads "error: res_ok".
  fail(session, result == core::res_ok ? core::res_failed : result, "no object " + text);
  return nullptr;
}

// Prints the error line itself when the group is missing, so a caller just returns on false. The
// match is exact, against a fresh list from the manager.
bool group_exists(t_session& session, const std::string& group) {
  t_string_list groups;
  session.core.list_groups(groups);
  for (const auto& name : groups)
    if (name == group) return true;
  fail(session, core::res_not_found, "no group " + group);
  return false;
}

// Index 0 is the command's own name, so the first argument is index 1. The pointer goes into words
// and is valid only as long as words is; null means that the argument was not given.
const std::string* optional(const t_words& words, t_words::size_type index) {
  return index < words.size() ? &words[index] : nullptr;
}

// The group that an optional group argument names: "all" when none is given.
std::string group_or_all(const std::string* group) { return group != nullptr ? *group : "all"; }

// The member of a group that a name of its member list stands for, or null. Looked up in the group
// itself, and in "all" for a group name that a lookup cannot search.
h_object* member_object(t_session& session, const std::string& name, const std::string& group) {
  h_object* member = nullptr;
  if (session.core.find_object(name + ", " + group + ", all", &member) != core::res_ok) return nullptr;
  return member;
}

// How many members of the group a save writes: those with the flag object_saved.
std::size_t saved_members(t_session& session, const std::string& group) {
  t_string_list names;
  session.core.list_group_objects(names, group);
  std::size_t count = 0;
  for (const auto& name : names) {
    h_object* member = member_object(session, name, group);
    if (member != nullptr && (member->flags & object_saved) != 0) ++count;
  }
  return count;
}

// An object's links in list order: critical or plain, and the object each resolves to now.
std::vector<t_graph_link> links_of(t_session& session, h_object* object) {
  t_string_list every;
  t_string_list critical;
  session.core.list_links(object, every, false);
  session.core.list_links(object, critical, true);
  // The critical names are the critical links in list order, a part of every name's list.
  t_string_list::size_type next_critical = 0;
  std::vector<t_graph_link> links;
  for (const auto& name : every) {
    const bool is_critical = next_critical < critical.size() && critical[next_critical] == name;
    if (is_critical) ++next_critical;
    h_object* target = nullptr;
    std::string target_name;
    if (session.core.find_object(name, &target) == core::res_ok && target != nullptr) {
      const std::string* filed = session.core.object_name(target);
      target_name = filed != nullptr ? *filed : target->name;
    }
    links.push_back({name, is_critical, target_name});
  }
  return links;
}

// The objects of a group with their groups and links, as the graph draws them.
std::vector<t_graph_object> graph_of(t_session& session, const std::string& group) {
  std::map<std::string, t_string_list> groups_of;  // object name -> its groups but "all"
  t_string_list groups;
  session.core.list_groups(groups);
  for (const auto& name : groups) {
    if (name == "all") continue;
    t_string_list members;
    session.core.list_group_objects(members, name);
    for (const auto& member : members) groups_of[member].push_back(name);
  }
  t_string_list names;
  session.core.list_group_objects(names, group);
  std::vector<t_graph_object> objects;
  for (const auto& name : names) {
    t_graph_object node{name, groups_of[name], {}};
    if (h_object* object = member_object(session, name, group)) node.links = links_of(session, object);
    objects.push_back(std::move(node));
  }
  return objects;
}

// ---- The commands -------------------------------------------------------------------------------

void help(t_session& session, const t_words&);

// Only sets the flag: the command returns normally and run_command still finishes its own steps
// after it.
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
  // Without this check a missing group would look the same as an empty one: no lines. Indexing
  // words[1] needs no test, since run_command has already held the argument count to the table's
  // limits.
  if (!group_exists(session, words[1])) return;
  t_string_list names;
  session.core.list_group_objects(names, words[1]);
  lines(session, names);
}

void create(t_session& session, const t_words& words) {
  h_msg_create request(words[1], session.console, nullptr, false, 0);
  const core::t_result result = session.core.dispatch(msg_create, &request);
  // The object comes back in the request. The name printed is the one the manager gives for it,
  // not words[1], which is a whole descriptor and may carry group names too.
  if (result == core::res_ok && request.object != nullptr) answer_line(session, *session.core.object_name(request.object));
  else fail(session, result == core::res_ok ? core::res_failed : result, "cannot create " + words[1]);
}

void deps(t_session& session, const t_words& words) {
  t_string_list failed;
  session.core.create_with_dependencies(words[1], failed);
  if (failed.empty()) {
    answer_line(session, "ok");
    return;
  }
  std::string names;
  for (const auto& descriptor : failed) names += (names.empty() ? "" : ", ") + descriptor;
  fail(session, core::res_failed, "cannot create " + words[1] + " with its dependencies: failed " + names);
}

void find(t_session& session, const t_words& words) {
  // Nothing to do on null, because object_for has already printed the error line.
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
  const std::string* filed = session.core.object_name(object);
  const std::string name = filed != nullptr ? *filed : object->name;
  const core::t_result result = session.core.remove_from_group(object, group);
  if (result == core::res_ok) return answer_line(session, "ok");
  // A removal that the object's factory refuses leaves it where it was.
  t_string_list members;
  session.core.list_group_objects(members, group_name);
  const bool still_there = std::find(members.begin(), members.end(), name) != members.end();
  if (still_there) fail(session, result, "the removal of " + words[1] + " from " + group_name + " was refused; it stays");
  else if (result == core::res_not_found && !group_exists(session, group_name)) return;
  else fail(session, result, words[1] + " is not in " + group_name);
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
  // Whatever the object returns decides the answer: only res_ok prints "ok", so res_unhandled or
  // res_stop comes out as an error line.
  answer(session, object->dispatch(msg_run, nullptr), "run " + words[1]);
}

void links(t_session& session, const t_words& words) {
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  for (const auto& link : links_of(session, object))
    answer_line(session, std::string(link.critical ? "critical " : "plain    ") +
                             (link.target.empty() ? "missing  " : "resolves ") + link.name);
}

void unresolved(t_session& session, const t_words& words) {
  const std::string* group = optional(words, 1);
  // The existence check is only for a group that was named; with none, the null pointer goes on to
  // the manager.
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
  // Counted before the save: the number decides whether to save at all and is then repeated in the
  // "ok" line, for example "ok: 1 object" or "ok: 2 objects".
  const std::size_t count = saved_members(session, group_name);
  if (count == 0) {
    fail(session, core::res_failed, "nothing to save in " + group_name);
    return;
  }
  // START comes before GROUP, so a group can only be given together with a start descriptor. Both
  // are passed as null when left out.
  const core::t_result result = session.core.save_cache(words[1], optional(words, 2), group);
  if (result == core::res_ok) answer_line(session, "ok: " + std::to_string(count) + (count == 1 ? " object" : " objects"));
  else fail(session, result, "cannot save " + words[1]);
}

// Where and why the last load failed, as the manager answers message 34: ": block B of N
// (DESCRIPTOR) at offset O, size S: WHY", or ": WHY" outside the blocks; empty when it cannot say.
std::string load_failure(t_session& session) {
  h_msg_load_failure failure(session.console);
  if (session.core.dispatch(msg_load_failure, &failure) != core::res_ok || failure.result == core::res_ok) return "";
  if (failure.block == 0) return ": " + failure.why;
  return ": block " + std::to_string(failure.block) + " of " + std::to_string(failure.count) + " (" +
         failure.descriptor + ") at offset " + std::to_string(failure.offset) + ", size " +
         std::to_string(failure.size) + ": " + failure.why;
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
  answer(session, result, "cannot load " + words[1] + load_failure(session));
}

// The core's messages that carry a record (send has none to give), and msg_destroy, which deletes
// the object behind the manager's back (remove takes it out of "all", and the manager deletes it).
const char* why_not_sent(int32_t msg) {
  switch (msg) {
    case msg_load_module: return "message 0 needs its record (h_msg_module); send gives none";
    case msg_create: return "message 1 needs its record (h_msg_create); create sends it";
    case msg_destroy: return "message 2 would delete the object and leave it in its groups; remove takes it out of all";
    case msg_save: return "message 5 needs its record (h_msg_save); save sends it";
    case msg_set_tag: return "message 25 needs its record (h_msg_tag); send gives none";
    default: return nullptr;
  }
}

void send(t_session& session, const t_words& words) {
  int32_t msg = 0;
  const std::string& number = words[2];
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), msg);
  if (error != std::errc() || end != number.data() + number.size()) {
    answer_line(session, "error: usage: send OBJECT NUMBER (a whole number from -2147483648 to 2147483647)");
    return;
  }
  if (const char* why = why_not_sent(msg)) {
    fail(session, core::res_failed, why);
    return;
  }
  h_object* object = object_for(session, words[1]);
  if (object == nullptr) return;
  send_answers(session);  // the object may take as long as it likes
  answer_line(session, result_name(object->dispatch(msg, nullptr)));
}

// The picture format that a file name asks dot for ("svg" or "png"), or empty for DOT text.
std::string picture_format(const std::string& file) {
  for (const char* format : {"svg", "png"}) {
    const std::string ending = std::string(".") + format;
    if (file.size() < ending.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < ending.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(file[file.size() - ending.size() + i])) == ending[i];
    if (same) return format;
  }
  return {};
}

// How long dot may draw: VEK1_DOT_SECONDS, a whole number of seconds from 1 on, else 30.
uint32_t dot_seconds() {
  const char* setting = std::getenv("VEK1_DOT_SECONDS");
  uint32_t seconds = 0;
  if (setting != nullptr) {
    const char* end = setting + std::strlen(setting);
    const auto [at, error] = std::from_chars(setting, end, seconds);
    if (error != std::errc() || at != end) seconds = 0;
  }
  return seconds > 0 ? seconds : 30;
}

// Writes a file as the save writes the program cache: whole or not at all, and only a regular file.
void write_file(t_session& session, const std::string& file, const std::string& content, const std::string& done) {
  h_msg_write_file request(file, content, session.console);
  const core::t_result result = session.core.dispatch(msg_write_file, &request);
  if (result == core::res_ok) answer_line(session, done);
  else fail(session, result, "cannot write " + file + (request.why.empty() ? "" : ": " + request.why));
}

void graph(t_session& session, const t_words& words) {
  const std::string group = words.size() > 1 ? words[1] : "all";
  if (!group_exists(session, group)) return;
  const std::vector<t_graph_object> objects = graph_of(session, group);
  const std::string text = link_graph_dot("group " + group, objects);
  if (words.size() < 3) {
    for (std::string::size_type at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      answer_line(session, text.substr(at, end - at));
    return;
  }
  const std::string& file = words[2];
  std::size_t link_count = 0;
  for (const auto& object : objects) link_count += object.links.size();
  const std::string drawn = "ok: " + std::to_string(objects.size()) + (objects.size() == 1 ? " object, " : " objects, ") +
                            std::to_string(link_count) + (link_count == 1 ? " link in " : " links in ") + file;
  const std::string format = picture_format(file);
  if (format.empty()) return write_file(session, file, text, drawn);
  send_answers(session);  // dot's own messages come after what was answered so far
  std::string why;
  std::string picture;
  switch (draw_with_dot(text, format, dot_seconds(), picture, why)) {
    case t_drawn::done: return write_file(session, file, picture, drawn);
    case t_drawn::not_installed:
      answer_line(session, "error: cannot draw " + file + ": Graphviz's dot is not installed (" + why +
                               "); a FILE of another ending gets the DOT text");
      break;
    case t_drawn::failed:
    case t_drawn::timed_out:
    case t_drawn::stopped: answer_line(session, "error: cannot draw " + file + ": " + why); break;
  }
}

void build(t_session& session, const t_words&) {
  std::string text;
  const uint32_t version = session.core.build_info(text);
  char word[32];
  // "version 0x" is 10 characters and a 32-bit value takes at most 8 hex digits, so 19 bytes with
  // the terminator fit in the 32.
  std::snprintf(word, sizeof word, "version 0x%" PRIx32, version);
  answer_line(session, text);
  answer_line(session, word);
}

// ---- The table ----------------------------------------------------------------------------------

struct t_command {
  // The arguments text is an empty string, not null, for a command without any: help and the usage
  // line both read its first character.
  const char* name;
  const char* arguments;
  const char* description;
  // Both limits are inclusive and are checked before run is called. A handler indexes words up to
  // least without a test, so a lower least needs a check in the handler.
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
    {"send", "OBJECT NUMBER", "send an object a message without argument (not 0, 1, 2, 5 or 25); prints the result", 2, 2, send},
    {"links", "OBJECT", "an object's links: critical or plain, and whether each resolves now", 1, 1, links},
    {"unresolved", "[GROUP]", "the links of a group's objects that do not resolve (all by default)", 0, 1,
     unresolved},
    {"link", "", "send every object the link message (message 4)", 0, 0, link},
    {"graph", "[GROUP [FILE]]", "a group's objects and links (all by default) as DOT text, or drawn into FILE", 0, 2,
     graph},
    {"save", "FILE [START [GROUP]]", "save a group (all by default) with a start descriptor; counts the objects", 1,
     3, save},
    {"load", "FILE [start]", "load a program cache; with start, link and run it", 1, 2, load},
    {"build", "", "the engine's build text and version word", 0, 0, build},
    {"modules", "", "every module: its file, and whether the file changed since it was loaded; then each file refused, and why", 0, 0, modules_command},
    {"reload", "[--without-state] [MODULE]",
     "load a module's file again, its objects kept (all changed ones by default); --without-state: "
     "what cannot come over with its state is made again without it",
     0, 2, reload_command},
};

// Declared ahead of the table, which points to it, and defined after the table, which it walks.
void help(t_session& session, const t_words&) {
  for (const t_command& command : commands) {
    std::string usage = command.name;
    if (*command.arguments != '\0') usage += std::string(" ") + command.arguments;
    // Pads to column 28 but keeps at least two spaces before the description: a usage of 25
    // characters is padded to 28, one of 27 grows to 29.
    usage.resize(std::max<std::string::size_type>(usage.size() + 2, 28), ' ');
    answer_line(session, usage + command.description);
  }
}

// The match is exact and case-sensitive. The pointer returned is into the constant table, so it
// stays valid.
const t_command* command_named(const std::string& name) {
  for (const t_command& command : commands)
    if (name == command.name) return &command;
  return nullptr;
}

// A line cut into its words: the command it names, run. Whatever it throws is answered by the
// caller.
void run_words(t_session& session, const std::string& line, t_words& words) {
  const t_command* command = command_named(words[0]);
  if (command == nullptr) {
    answer_line(session, "error: unknown command " + words[0] + " (help lists them)");
    return;
  }
  // The last argument takes the rest of the line, so that a descriptor needs no quotes.
  if (command->most > 0 && words.size() > command->most + 1) {
    words.clear();
    split_words(line, words, command->most + 1);
  }
  const auto given = words.size() - 1;
  if (given < command->least || given > command->most) {
    answer_line(session, std::string("error: usage: ") + command->name + (*command->arguments ? " " : "") + command->arguments);
    return;
  }
  command->run(session, words);
}

}  // namespace

void run_line(t_session& session, const std::string& line) {
  std::vector<std::string> words;
  try {
    if (!split_words(line, words)) {
      answer_line(session, "error: a quote is left open");
    } else if (!words.empty() && words[0][0] != '#') {  // not an empty line or a comment in a script
      run_words(session, line, words);
    }
  } catch (...) {
    answer_exception(session, words.empty() ? nullptr : &words[0]);
  }
  if (session.at_once) send_answers(session);
}

void answer_exception(t_session& session, const std::string* command) noexcept {
  try {
    try {
      throw;
    } catch (core::t_result result) {
      fail(session, result, command != nullptr ? *command : "the command");
    } catch (const errors::h_except& error) {
      answer_line(session, "error: engine error " + std::to_string(error.code) + ": " + error.text);
    } catch (const std::exception& error) {
      answer_line(session, std::string("error: ") + error.what());
    } catch (...) {
      answer_line(session, "error: unknown exception");
    }
  } catch (...) {
    // Only memory running out again fails a line; this one needs none.
    static const char text[] = "error: std::bad_alloc\n";
    std::fwrite(text, 1, sizeof text - 1, session.out);
  }
}

// The line end by fwrite as well: a C run-time may flush the stream at every "\n" that fputc
// writes (Wine's does), which would send every answer on its own.
void answer_line(t_session& session, const std::string& text) {
  const std::string shown = escaped_text(text);
  std::fwrite(shown.data(), 1, shown.size(), session.out);
  std::fwrite("\n", 1, 1, session.out);
}

// Answers otherwise wait in the stream's buffer. Call this before anything that may take long, as
// run and load do before they start an object.
void send_answers(t_session& session) { std::fflush(session.out); }

void answer_error(t_session& session, core::t_result result, const std::string& what) { fail(session, result, what); }
