// The module that the object manager benchmarks load. It makes plain "i_bench" objects, and
// objects whose critical links the name describes, "<total>.<index>":
//   i_chain  links to index + 1, the last one to nothing
//   i_tree   links to its children index * 100 + 1 to index * 100 + 100 (those below total)
//   i_pair   a critical link to the next pair (the last one to the first) and a plain link to
//            "i_gone:<index>", which no factory makes
//   i_whole  a critical link to the next and a plain link to the one after it, both made
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "object/i_factory.h"
#include "object/i_objman.h"

namespace {

constexpr unsigned long tree_fanout = 100;

class linked_object final : public h_object {
public:
  std::unique_ptr<h_object*[]> slots;  // the variables the links fill
  linked_object(i_objman* owner_, const std::string& name_, size_t link_count)
      : h_object(owner_, name_, 0), slots(new h_object*[link_count + 1]()) {
    links.reserve(link_count);
  }
  void link(const std::string& target, uint32_t link_flags) {
    links.push_back({target, &slots[links.size()], link_flags});
  }
};

std::string member(const char* interface_name, unsigned long total, unsigned long index) {
  char text[64];
  std::snprintf(text, sizeof text, "%s:%lu.%lu", interface_name, total, index);
  return text;
}

h_object* make_linked(const std::string& interface_name, h_msg_construct& request) {
  unsigned long total = 0;
  unsigned long index = 0;
  if (std::sscanf(request.name.c_str(), "%lu.%lu", &total, &index) != 2 || total == 0) return nullptr;
  const std::string name = interface_name + ":" + request.name;
  if (interface_name == "i_chain") {
    auto* made = new linked_object(request.owner, name, 1);
    if (index + 1 < total) made->link(member("i_chain", total, index + 1), link_critical);
    return made;
  }
  if (interface_name == "i_tree") {
    const unsigned long first = index * tree_fanout + 1;
    const unsigned long end = first >= total ? first : std::min(first + tree_fanout, total);
    auto* made = new linked_object(request.owner, name, end - first);
    for (unsigned long child = first; child < end; ++child) made->link(member("i_tree", total, child), link_critical);
    return made;
  }
  auto* made = new linked_object(request.owner, name, 2);
  made->link(member(interface_name.c_str(), total, (index + 1) % total), link_critical);
  if (interface_name == "i_pair") made->link(member("i_gone", total, index), 0);
  else made->link(member(interface_name.c_str(), total, (index + 2) % total), 0);
  return made;
}

class bench_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name == "i_bench") {
      // The name is written into the object's own string: the object and its name are the only
      // allocations, as for an object made with a name at hand.
      auto* made = new h_object(request->owner, std::string(), 0);
      made->name.reserve(interface_name.size() + 1 + request->name.size());
      made->name.append(interface_name).append(1, ':').append(request->name);
      return made;
    }
    if (interface_name == "i_chain" || interface_name == "i_tree" || interface_name == "i_pair" ||
        interface_name == "i_whole")
      return make_linked(interface_name, *request);
    return nullptr;
  }
  int32_t has_interface(const std::string& interface_name) override {
    return interface_name == "i_bench" || interface_name == "i_chain" || interface_name == "i_tree" ||
           interface_name == "i_pair" || interface_name == "i_whole";
  }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

bench_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
