// A fixture module that proves the service table from the outside: its object "i_probe:<any>",
// run as the engine's main object, calls every operation of the table through its owner pointer
// and writes what each answered to "services.txt" in the current folder, one line per operation:
//   <place> <operation>: <what it answered>
// It relies on the i_node objects of the linked fixture module and on the links table that the
// test writes. The program that shell_execute starts is named in "probe_program.txt". The
// destructor's line is written when the manager's shutdown destroys the probe.
#include <fstream>
#include <sstream>
#include <string>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

// Opens the file in append mode for each line and closes it at the end of the statement, so a line
// is handed over before the next operation runs. Nothing here truncates the file, so lines from an
// earlier run in the same folder stay ahead of the new ones.
void record(const std::string& line) {
  std::ofstream("services.txt", std::ios::binary | std::ios::app) << line << "\n";
}

// Puts "|" before a name once there is text, so {"a", "b"} gives "a|b" and an empty list gives an
// empty string.
std::string joined(const t_string_list& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : "|") + name;
  return text;
}

std::string number(core::t_result result) { return std::to_string(static_cast<int32_t>(result)); }

// Compares addresses, not contents: " same" means that the operation returned a reference to the
// caller's own string, while a copy with equal text gives " other".
std::string same(const std::string& returned, const std::string& given) {
  return &returned == &given ? " same" : " other";
}

std::string links_text(const h_object* object) {
  t_string_list names;
  for (const auto& link : object->links) names.push_back(link.name);
  return joined(names);
}

// The object is passed on only when dispatch answered res_ok; otherwise the result is null, which
// callers must allow for.
h_object* made(i_objman& om, const std::string& descriptor) {
  h_msg_create request(descriptor, nullptr, nullptr, true, 0);
  return om.dispatch(msg_create, &request) == core::res_ok ? request.object : nullptr;
}

// Every place but the destructor's, in an order that keeps the program cache's outcome away from
// the other answers: its calls come last and use a group of their own.
void probe_services(h_object* self) {
  // The leading numbers are places in the table, not the order of the lines: 2 is written first, 7
  // and 8 follow 27, and 1 waits for the destructor.
  i_objman& om = *self->owner;
  std::ostringstream line;

  // The group after the comma, "probe", is the one that the broadcast, the member list and the
  // unresolved links below ask about.
  h_msg_create request("i_node:holder, probe", nullptr, nullptr, true, 0);
  const core::t_result created = om.dispatch(msg_create, &request);
  h_object* holder = request.object;
  record("2 dispatch: " + number(created) + " " + (holder != nullptr ? holder->name : "null"));
  if (holder == nullptr) return;

  const std::string extra = "extra";
  const core::t_result added = om.add_to_group(holder, &extra);
  // Adding the same object to the same group again records the answer to a duplicate.
  record("3 add_to_group: " + number(added) + " " + number(om.add_to_group(holder, &extra)));

  h_object* found = nullptr;
  // Looks the holder up through the group it has just joined, so this must come before the removal
  // from "extra" below.
  const core::t_result hit = om.find_object("i_node:holder, extra", &found);
  record("4 find_object: " + number(hit) + (found == holder ? " holder " : " other ") +
         number(om.find_object("i_node:nobody", nullptr)));

  const std::string no_such = "no_such";
  const core::t_result removed = om.remove_from_group(holder, &extra);
  // Three cases are recorded: a member, an object that has already left the group, and a group
  // that this function never fills.
  const core::t_result again = om.remove_from_group(holder, &extra);
  record("5 remove_from_group: " + number(removed) + " " + number(again) + " " +
         number(om.remove_from_group(holder, &no_such)));

  const std::string probe_group = "probe";
  // The holder's tag is read after the broadcast has returned, so 77 in the line shows that the
  // message reached it.
  h_msg_tag tag(77);
  const core::t_result sent = om.broadcast(msg_set_tag, &tag, &probe_group);
  record("6 broadcast: " + number(sent) + " " + std::to_string(holder->tag) + " " +
         number(om.broadcast(msg_set_tag, &tag, &no_such)));

  record("9 reserved_op: " + number(om.reserved_op(1, 2, 3)));

  h_object* pet = made(om, "i_node:pet");
  const core::t_result joined_holder = pet != nullptr ? om.add_to_group_of(pet, holder) : core::res_failed;
  t_string_list pets;
  om.list_group_objects(pets, holder->name);
  record("10 add_to_group_of: " + number(joined_holder) + " " + joined(pets));

  // The entry already in the list shows whether the operation appends to it or replaces it; the
  // same trick is used for 22 and 24.
  t_string_list offered{"kept"};
  om.list_offered_names(offered);
  record("11 list_offered_names: " + joined(offered));

  t_string_list groups;
  om.list_groups(groups);
  record("12 list_groups: " + joined(groups));

  t_string_list members;
  om.list_group_objects(members, probe_group);
  record("13 list_group_objects: " + joined(members));

  const std::string descriptor = "i_a:b,g";
  std::string part;
  // Each of these operations is called twice, once for its text and once so that the address it
  // returns can be compared with that of part.
  record("14 interface_part: " + om.interface_part(part, descriptor) + same(om.interface_part(part, descriptor), part));
  record("15 name_part: " + om.name_part(part, descriptor) + same(om.name_part(part, descriptor), part));
  record("16 object_name_of: " + om.object_name_of(part, descriptor) +
         same(om.object_name_of(part, descriptor), part));

  const bool none_left = om.drop_empty_groups();
  groups.clear();
  om.list_groups(groups);
  record(std::string("17 drop_empty_groups: ") + (none_left ? "true " : "false ") + joined(groups));
  record(std::string("18 groups_empty: ") + (om.groups_empty() ? "true" : "false"));

  const std::string* name = om.object_name(holder);
  record("19 object_name: " + (name != nullptr ? *name : "null") + (name == &holder->name ? " same" : " other"));

  t_string_list all_links;
  t_string_list critical_links;
  om.list_links(holder, all_links, false);
  om.list_links(holder, critical_links, true);
  record("20 list_links: " + joined(all_links) + " / " + joined(critical_links));

  // Both attempts share one output line. A failure arrives as a thrown core::t_result, and the
  // link names are written after a throw too, which shows whether the failed call changed any of
  // them.
  line << "21 rename_links:";
  try {
    om.rename_links({"x", "y"}, {"i_gun", "i_cam"}, holder);
    line << " ok " << links_text(holder);
  } catch (core::t_result result) {
    line << " threw " << number(result) << " " << links_text(holder);
  }
  try {
    om.rename_links({"p", "q"}, {"i_gun", "i_bad"}, holder);
    line << "; ok " << links_text(holder);
  } catch (core::t_result result) {
    line << "; threw " << number(result) << " " << links_text(holder);
  }
  record(line.str());

  t_string_list in_probe;
  t_string_list in_all;
  t_string_list in_none{"kept"};
  om.list_unresolved_links(in_probe, &probe_group);
  om.list_unresolved_links(in_all, nullptr);
  om.list_unresolved_links(in_none, &no_such);
  record("22 list_unresolved_links: " + joined(in_probe) + " / " + joined(in_all) + " / " + joined(in_none));

  // The cases are two i_node objects, an i_node against the i_probe object, and a null second
  // object.
  record(std::string("23 same_interface: ") + (om.same_interface(holder, pet) ? "true" : "false") +
         (om.same_interface(holder, self) ? " true" : " false") +
         (om.same_interface(holder, nullptr) ? " true" : " false"));

  t_string_list failed{"kept"};
  om.create_with_dependencies("i_node:root", failed);
  record("24 create_with_dependencies: " + joined(failed) + " root " + number(om.find_object("i_node:root", nullptr)) +
         " leaf " + number(om.find_object("i_node:leaf", nullptr)) + " loose " +
         number(om.find_object("i_node:loose", nullptr)));

  std::string build;
  // Called in a statement of its own, so that build is filled before the line is put together.
  const uint32_t word = om.build_info(build);
  std::ostringstream hex;
  hex << std::hex << word;
  record("25 build_info: " + hex.str() + " " + build);

  std::string program;
  // If the file is missing or empty, program stays empty and is passed on like that.
  std::getline(std::ifstream("probe_program.txt", std::ios::binary), program);
  const std::string arguments = "probe_arg";
  void* process = om.shell_execute(program, 0, &arguments, nullptr, nullptr, nullptr, 0);
  record(std::string("26 shell_execute: ") + (process == nullptr ? "null" : "handle"));

  std::string path = "unchanged";
  // The quotes make an empty path visible, and the initial "unchanged" shows whether the operation
  // wrote to the string at all.
  record("27 current_cache_path: '" + om.current_cache_path(path) + "'" + same(om.current_cache_path(path), path));

  // The program cache: one object saved, destroyed and restored without start.
  const std::string cache_group = "cache_group";
  const std::string cache_file = "probe.prca";
  const std::string start = "i_node:box";
  h_object* box = made(om, "i_node:box, cache_group");
  record("7 save_cache: " + number(om.save_cache(cache_file, &start, &cache_group)));
  // A null group name here takes the box out of its groups rather than out of one. It must happen
  // before the load, so that the box found afterwards is the restored one; the old pointer is not
  // used again.
  if (box != nullptr) om.remove_from_group(box, nullptr);
  std::string start_out = "(none)";
  t_string_list skipped;
  const core::t_result loaded = om.load_cache(cache_file, &start_out, 0, &skipped);
  record("8 load_cache: " + number(loaded) + " start " + start_out + " skipped " + std::to_string(skipped.size()) +
         " found " + number(om.find_object("i_node:box, cache_group", nullptr)));
}

class probe final : public h_object {
public:
  // Passes flags 0, unlike the i_node objects, whose flags 2 have them saved.
  probe(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, 0) {}
  ~probe() override { record("1 destructor: reached the probe"); }
};

// Answers res_ok whatever the operations returned; their outcome has to be read from
// "services.txt".
core::t_result run(h_object* self, void*) {
  probe_services(self);
  return core::res_ok;
}

// The probing hangs on msg_run, so creating the object calls none of the operations by itself.
const t_handler_row probe_table[] = {{msg_run, run, false}};

class probe_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_probe") return nullptr;
    auto* made_probe = new probe(request->owner, interface_name + ":" + request->name);
    made_probe->register_handlers(probe_table);
    return made_probe;
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_probe"; }
  void object_removed(const std::string&) override {}
  // A null name asks for the count, whatever the index: (5, null) gives 1. With a string, index 0
  // fills it and gives 1, while index 1 gives 0 and leaves it untouched.
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "probe_offer";
    return 1;
  }
};

probe_factory factory;

}  // namespace

// Hands out the address of a static object, the same one at each call, which lasts until the
// library is unloaded; the caller must not delete it.
extern "C" i_factory* GetFactory() { return &factory; }
