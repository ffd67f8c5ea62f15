// A fixture module whose objects carry links: the link queries and the dependency closure are
// tried on objects made across a real library boundary. The links of each object come from
// "links.txt" in the current folder, read at every creation, one link a line:
//   object name <TAB> link name <TAB> "c" for a critical link, anything else for a plain one
// Interfaces:
//   i_node   an object with its links from the table (flags 2, so that it is saved); restored
//            from the program cache, it takes its link names from its saved block instead
//   i_boom   create throws errors::h_except with code 11
// Every create that makes an object or throws is logged as "create linked <interface:name>".
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixture_log.h"
#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/stream.h"

namespace {

struct t_link_row {
  std::string name;
  bool critical;
};

std::vector<t_link_row> links_of(const std::string& object_name) {
  std::vector<t_link_row> rows;
  std::ifstream table("links.txt", std::ios::binary);
  for (std::string line; std::getline(table, line);) {
    const auto first = line.find('\t');
    if (first == std::string::npos || line.compare(0, first, object_name) != 0 || first != object_name.size())
      continue;
    const auto second = line.find('\t', first + 1);
    const std::string name = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    const bool critical = second != std::string::npos && line.compare(second + 1, std::string::npos, "c") == 0;
    rows.push_back({name, critical});
  }
  return rows;
}

class node final : public h_object {
public:
  // The variables that the links fill; sized before the links point into it.
  std::unique_ptr<h_object*[]> slots;

  node(i_objman* owner_, const std::string& name_, const std::vector<t_link_row>& rows)
      : h_object(owner_, name_, 2), slots(new h_object*[rows.size() + 1]()) {
    for (size_t i = 0; i < rows.size(); ++i)
      links.push_back({rows[i].name, &slots[i], rows[i].critical ? link_critical : 0u});
  }
  ~node() override { fixture_log("destroy linked " + name); }
};

// The link names of a saved block: exactly its bytes, under its budget.
std::vector<t_link_row> saved_links(std::istream& in, uint32_t block_size) {
  std::vector<t_link_row> rows;
  uint32_t budget = block_size;
  uint32_t count = 0;
  if (!read_u32(in, count, &budget)) return rows;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    const uint32_t before = budget;
    read_string(in, name, &budget);
    if (budget == before) break;  // a string that the block cannot hold
    rows.push_back({name, false});
  }
  return rows;
}

class linked_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    const std::string object_name = interface_name + ":" + request->name;
    if (interface_name == "i_boom") {
      fixture_log("create linked " + object_name);
      throw errors::h_except("fixture", err_level_load);
    }
    if (interface_name != "i_node") return nullptr;
    fixture_log("create linked " + object_name);
    const auto rows = request->stream != nullptr ? saved_links(*request->stream, request->block_size)
                                                 : links_of(object_name);
    return new node(request->owner, object_name, rows);
  }
  int32_t has_interface(const std::string& interface_name) override {
    return interface_name == "i_node" || interface_name == "i_boom";
  }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

linked_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
