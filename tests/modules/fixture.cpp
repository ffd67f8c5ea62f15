// A configurable fixture module: FIXTURE_MODULE names it in the log, FIXTURE_INTERFACES lists the
// interfaces its factory makes. Some interface names carry a behaviour of their own:
//   i_notify          objects with flags 1 (the factory hears of their final removal)
//   i_refused         objects with flags 4 (refused by the core)
//   i_saved           objects with flags 2
//   i_throws_result   create throws core::res_failed
//   i_throws_except   create throws errors::h_except with code 11
//   i_builds_then_throws  create first asks the core for "i_alpha:child", then throws code 11
//   i_runner          handles msg_run by its name part: "ok" answers res_ok, "result" throws
//                     core::res_failed, "sync" errors::h_except_sync(7), "std" a standard
//                     exception, "code<N>" errors::h_except with code N; "hold_<how>" first
//                     waits (at most a minute) until a file "go.txt" is in the current folder
// GetFactory logs "get_factory <module>". Destroy and unload lines end in " after report" when
// "last_bug.txt" is already there.
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fixture_log.h"
#include "object/i_factory.h"
#include "object/h_msg.h"
#include "object/i_objman.h"

namespace {

const std::string module_label = FIXTURE_MODULE;

std::vector<std::string> made_interfaces() {
  std::vector<std::string> list;
  std::string all = FIXTURE_INTERFACES;
  for (std::string::size_type at; (at = all.find(',')) != std::string::npos; all.erase(0, at + 1))
    list.push_back(all.substr(0, at));
  if (!all.empty()) list.push_back(all);
  return list;
}

uint32_t flags_for(const std::string& interface_name) {
  if (interface_name == "i_notify") return object_notify_removal;
  if (interface_name == "i_saved") return object_saved;
  if (interface_name == "i_refused") return object_refused;
  return 0;
}

// Lets a test see that the fatal report came only after the whole shutdown.
std::string report_mark() {
  std::error_code unreadable;  // never throws: it runs in destructors
  return std::filesystem::exists("last_bug.txt", unreadable) ? " after report" : "";
}

// A main object that runs for as long as the test wants; the limit keeps a failed test from
// leaving it behind.
void hold_until_go() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code unreadable;
  while (!std::filesystem::exists("go.txt", unreadable) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class fixture_object final : public h_object {
public:
  fixture_object(i_objman* owner_, const std::string& name_, uint32_t flags_) : h_object(owner_, name_, flags_) {}
  ~fixture_object() override { fixture_log("destroy " + module_label + " " + name + report_mark()); }
};

core::t_result run(h_object* self, void*) {
  std::string how = self->name.substr(self->name.find(':') + 1);
  fixture_log("run " + module_label + " " + self->name);
  if (how.rfind("hold_", 0) == 0) {
    hold_until_go();
    how.erase(0, 5);
  }
  if (how == "result") throw core::res_failed;
  if (how == "sync") throw errors::h_except_sync(err_sync);
  if (how == "std") throw std::runtime_error("fixture");
  if (how.rfind("code", 0) == 0) throw errors::h_except("fixture", std::stoi(how.substr(4)));
  return core::res_ok;
}

const t_handler_row runner_table[] = {{msg_run, run, false}};

class fixture_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    fixture_log("create " + module_label + " " + interface_name + ":" + request->name);
    if (has(interface_name) == 0) return nullptr;
    if (interface_name == "i_throws_result") throw core::res_failed;
    if (interface_name == "i_throws_except") throw errors::h_except("fixture", err_level_load);
    if (interface_name == "i_builds_then_throws") {
      h_msg_create child("i_alpha:child", nullptr, nullptr, true, 0);
      request->owner->dispatch(msg_create, &child);
      throw errors::h_except("fixture", err_level_load);
    }
    auto* made = new fixture_object(request->owner, interface_name + ":" + request->name, flags_for(interface_name));
    if (interface_name == "i_runner") made->register_handlers(runner_table);
    return made;
  }
  int32_t has_interface(const std::string& interface_name) override {
    fixture_log("has_interface " + module_label + " " + interface_name);
    return has(interface_name);
  }
  void object_removed(const std::string& interface_name) override {
    fixture_log("object_removed " + module_label + " " + interface_name);
  }
  // Three names, of which the second is withheld.
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 3;
    if (index == 1) return 0;
    *name = module_label + "_offer" + std::to_string(index);
    return 1;
  }

private:
  int32_t has(const std::string& interface_name) const {
    for (const auto& made : made_interfaces())
      if (made == interface_name) return 1;
    return 0;
  }
};

// Its destructor runs when the library is unloaded.
struct unload_witness {
  ~unload_witness() { fixture_log("unload " + module_label + report_mark()); }
} witness;

fixture_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() {
  fixture_log("get_factory " + module_label);
  return &factory;
}
