// The removal cascade as modules and derived managers meet it: a derived manager that notes every
// group service it receives through the table and hands it to the real one, a factory in the
// test's own process whose removal notification runs what the test gives it, and objects whose
// destructors do the same. Each test runs with the plain manager (its own services: the work
// list) and with the derived one (every step through the table).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "objman/h_obj_man.h"
#include "workspace.h"

// The real manager; calls holds "service object group" for each group service that reached it.
class counting_manager final : public h_obj_man {
public:
  std::vector<std::string> calls;
  using h_obj_man::h_obj_man;

  core::t_result add_to_group(h_object* object, const std::string* group) override {
    note("add_to_group", object, group);
    return h_obj_man::add_to_group(object, group);
  }
  core::t_result remove_from_group(h_object* object, const std::string* group) override {
    note("remove_from_group", object, group);
    return h_obj_man::remove_from_group(object, group);
  }
  core::t_result broadcast(int32_t msg, void* arg, const std::string* group) override {
    calls.push_back("broadcast " + std::to_string(msg) + " " + (group != nullptr ? *group : "(null)"));
    return h_obj_man::broadcast(msg, arg, group);
  }
  // The calls of one service, in order.
  std::vector<std::string> calls_of(const std::string& service) const {
    std::vector<std::string> found;
    for (const auto& call : calls)
      if (call.compare(0, service.size() + 1, service + " ") == 0) found.push_back(call);
    return found;
  }

private:
  void note(const char* service, const h_object* object, const std::string* group) {
    calls.push_back(std::string(service) + " " + (object != nullptr ? object->name : "(null)") + " " +
                    (group != nullptr ? *group : "(null)"));
  }
};

// Answers for every interface; object_removed runs what the test put under the interface.
class local_factory final : public i_factory {
public:
  std::map<std::string, std::function<void()>> on_removed;
  std::vector<std::string> heard;  // each object_removed, in order

  h_object* create(const std::string&, h_msg_construct*) override { return nullptr; }
  int32_t has_interface(const std::string&) override { return 1; }
  void object_removed(const std::string& interface_name) override {
    heard.push_back(interface_name);
    const auto action = on_removed.find(interface_name);
    if (action != on_removed.end()) action->second();
  }
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

// What the objects of a test write, and whether their actions still run.
struct t_notes {
  std::vector<std::string> destroyed;
  bool quiet = false;  // set when the test is over: the actions refer to its own frame
};

// An object whose destructor notes its name and then runs what the test gave it.
class noted_object final : public h_object {
public:
  t_notes& notes;
  std::function<void()> on_destroy;
  noted_object(i_objman* owner_, const std::string& name_, t_notes& notes_, uint32_t flags_)
      : h_object(owner_, name_, flags_), notes(notes_) {}
  ~noted_object() noexcept(false) override {
    notes.destroyed.push_back(name);
    if (on_destroy && !notes.quiet) on_destroy();
  }
};

class removal_test : public testing::TestWithParam<bool> {
protected:
  ~removal_test() noexcept override = default;

  workspace ws;
  t_notes notes;  // outlives the manager, whose shutdown writes into it
  const std::vector<std::string>& destroyed = notes.destroyed;
  local_factory factory;
  std::unique_ptr<h_obj_man> manager;
  counting_manager* counted = nullptr;  // the manager when it is the derived one

  void SetUp() override { start(); }
  void TearDown() override { finish(); }

  // A new manager, with the factory in its module table as an entry without a library.
  void start() {
    if (GetParam()) {
      auto derived = std::make_unique<counting_manager>("", "none");
      counted = derived.get();
      manager = std::move(derived);
    } else {
      counted = nullptr;
      manager = std::make_unique<h_obj_man>("", "none");
    }
    manager->link_factory("local", &factory);
  }
  // The manager goes, and what is left in it quietly.
  void finish() {
    notes.quiet = true;
    factory.on_removed.clear();
    manager.reset();
  }
  // For the next row of a table: a new manager, nothing noted.
  void restart() {
    finish();
    notes = {};
    factory.heard.clear();
    start();
  }

  // A new object in "all", in the holder's own group when one is given, and in each group listed;
  // its factory hears of its removal.
  noted_object* make(const std::string& name, h_object* holder = nullptr, const std::vector<std::string>& in = {}) {
    auto* object = new noted_object(manager.get(), name, notes, object_notify_removal);
    EXPECT_EQ(manager->add_to_group(object, nullptr), core::res_ok) << name;
    if (holder != nullptr) manager->add_to_group_of(object, holder);
    for (const auto& group : in) EXPECT_EQ(manager->add_to_group(object, &group), core::res_ok) << name;
    return object;
  }
  bool object_alive(const std::string& name) { return manager->find_object(name, nullptr) == core::res_ok; }
  std::vector<std::string> members(const std::string& group) {
    t_string_list names;
    manager->list_group_objects(names, group);
    return names;
  }
  std::vector<std::string> groups() {
    t_string_list names;
    manager->list_groups(names);
    return names;
  }
};

inline std::string manager_kind(const testing::TestParamInfo<bool>& info) {
  return info.param ? "DerivedManager" : "OwnServices";
}
