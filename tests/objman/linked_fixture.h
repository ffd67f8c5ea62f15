// The manager with the linked fixture module, in a workspace: objects whose links a table names,
// made across the real library boundary.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "manager_steps.h"
#include "workspace.h"

struct t_link_line {
  std::string object;
  std::string link;
  bool critical;
};

// The real manager, recording every msg_create that reaches it through the table, with switches
// that replace find_object and list_links as a derived class may.
class steered_manager : public h_obj_man {
public:
  std::vector<std::string> created;       // descriptors of msg_create, in order
  bool blind = false;                     // find_object finds nothing
  bool keeps_variable = false;            // a blind find_object leaves the variable as it was
  std::string extra_link;                 // list_links adds this name when not empty
  std::function<void(const std::string&)> on_find;  // runs before each find_object with its text
  using h_obj_man::h_obj_man;

  core::t_result dispatch(int32_t msg, void* arg) override {
    if (msg == msg_create && arg != nullptr) created.push_back(static_cast<h_msg_create*>(arg)->descriptor);
    return h_obj_man::dispatch(msg, arg);
  }
  core::t_result find_object(const std::string& text, h_object** result) override {
    if (on_find) on_find(text);
    if (!blind) return h_obj_man::find_object(text, result);
    if (result != nullptr && !keeps_variable) *result = nullptr;
    return core::res_failed;
  }
  void list_links(h_object* object, t_string_list& names, bool critical_only) override {
    h_obj_man::list_links(object, names, critical_only);
    if (!extra_link.empty()) names.push_back(extra_link);
  }
};

class linked_test : public testing::Test {
protected:
  workspace ws;
  std::unique_ptr<steered_manager> manager;

  void SetUp() override {
    ws.place_fixture("fixture_linked", "mods/linked.dll");
    manager = std::make_unique<steered_manager>("", "mods");
  }
  void TearDown() override { manager.reset(); }

  // Writes the links table that the module reads at every creation.
  void links(const std::vector<t_link_line>& lines) const {
    std::string table;
    for (const auto& line : lines) table += line.object + "\t" + line.link + "\t" + (line.critical ? "c" : "-") + "\n";
    ws.write("links.txt", table);
  }
  h_object* create(const std::string& descriptor) { return create_expecting_ok(*manager, descriptor); }
  std::vector<std::string> members(const std::string& group) { return members_of(*manager, group); }
};
