// A fixture module whose "i_state" objects save and restore real state: their links, two
// integers and a label. The saved block is the link block, then level, score, a mask of the
// critical links and the label; restoring reads it back through the budgeted reads only.
// Some names carry a behaviour of their own when the object is saved or restored:
//   i_state:throws_result...   saving writes a little, then throws core::res_not_found
//   i_state:throws_ok...       saving writes a little, then throws core::res_ok
//   i_state:throws_except...   saving writes a little, then throws errors::h_except, code 11
//   i_state:hold...            saving writes its block, creates "saving.txt" in the current
//                              folder and waits (at most a minute) until "go.txt" is there
//   i_state:short...           saves four bytes more than it restores
//   i_state:greedy...          restores four bytes more than it saved, past its block
#include <chrono>
#include <cstring>
#include <list>
#include <filesystem>
#include <fstream>
#include <thread>
#include <utility>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/stream.h"
#include "saved_string.h"
#include "state_fixture.h"

namespace {

bool named(const h_object& object, const char* behaviour) {
  const size_t length = std::strlen(behaviour);
  return object.name.compare(object.name.find(':') + 1, length, behaviour) == 0;
}

void wait_for_go() {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  std::error_code unreadable;
  while (!std::filesystem::exists("go.txt", unreadable) && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

class state_object final : public h_object {
public:
  t_state state;

  state_object(i_objman* owner_, const std::string& name_, std::istream* in, uint32_t size)
      : h_object(owner_, name_, 2) {
    register_handlers(table);
    for (const auto& [text, kind] : behaviours)
      if (named(*this, text)) behaviour_ = kind;
    if (in != nullptr) restore(*in, size);
  }

  void add_link(std::string link_name, uint32_t link_flags) {
    targets_.push_back(nullptr);
    links.push_back(t_link{std::move(link_name), &targets_.back(), link_flags});
  }

private:
  enum class t_behaviour { plain, throws_result, throws_ok, throws_except, hold, shorter, greedy };
  static constexpr std::pair<const char*, t_behaviour> behaviours[] = {
      {"throws_result", t_behaviour::throws_result}, {"throws_ok", t_behaviour::throws_ok},
      {"throws_except", t_behaviour::throws_except},
      {"hold", t_behaviour::hold}, {"short", t_behaviour::shorter}, {"greedy", t_behaviour::greedy}};

  static const t_handler_row table[5];
  t_behaviour behaviour_ = t_behaviour::plain;
  std::list<h_object*> targets_;  // the variables that the links fill; a list never moves them

  // A read that does not fit the block ends the restore: the manager sees the bytes left over.
  void restore(std::istream& in, uint32_t budget) {
    uint32_t count = 0;
    if (!read_u32(in, count, &budget)) return;
    for (uint32_t i = 0; i < count; ++i) {
      std::string link_name;
      if (!take_string(in, link_name, budget)) return;
      add_link(std::move(link_name), 0);
    }
    uint32_t critical = 0;
    if (!read_u32(in, state.level, &budget) || !read_u32(in, state.score, &budget) ||
        !read_u32(in, critical, &budget) || !take_string(in, state.label, budget))
      return;
    for (size_t i = 0; i < links.size() && i < 32; ++i)
      if ((critical >> i & 1) != 0) links[i].flags = link_critical;
    if (behaviour_ == t_behaviour::greedy) {
      uint32_t beyond = 0;
      read_u32(in, beyond, nullptr);
    }
  }

  static core::t_result save(h_object* self_, void* arg) {
    auto& self = static_cast<state_object&>(*self_);
    std::ostream& out = *static_cast<h_msg_save*>(arg)->stream;
    if (self.behaviour_ == t_behaviour::throws_result || self.behaviour_ == t_behaviour::throws_ok ||
        self.behaviour_ == t_behaviour::throws_except) {
      write_u32(out, 0xDEADBEEF);
      if (self.behaviour_ == t_behaviour::throws_result) throw core::res_not_found;
      if (self.behaviour_ == t_behaviour::throws_ok) throw core::res_ok;
      throw errors::h_except("fixture", err_level_load);
    }
    uint32_t critical = 0;
    for (size_t i = 0; i < self.links.size() && i < 32; ++i)
      if ((self.links[i].flags & link_critical) != 0) critical |= uint32_t{1} << i;
    write_u32(out, self.state.level);
    write_u32(out, self.state.score);
    write_u32(out, critical);
    write_string(out, self.state.label);
    if (self.behaviour_ == t_behaviour::shorter) write_u32(out, 0);
    if (self.behaviour_ == t_behaviour::hold) {
      out.flush();
      std::ofstream("saving.txt") << self.name;
      wait_for_go();
    }
    return core::res_ok;
  }
  static core::t_result set(h_object* self, void* arg) {
    static_cast<state_object*>(self)->state = *static_cast<t_state*>(arg);
    return core::res_ok;
  }
  static core::t_result get(h_object* self, void* arg) {
    *static_cast<t_state*>(arg) = static_cast<state_object*>(self)->state;
    return core::res_ok;
  }
  static core::t_result link(h_object* self, void* arg) {
    const auto& request = *static_cast<t_state_link*>(arg);
    static_cast<state_object*>(self)->add_link(request.name, request.flags);
    return core::res_ok;
  }
  static core::t_result run(h_object* self, void*) {
    ++static_cast<state_object*>(self)->state.runs;
    return core::res_ok;
  }
};

const t_handler_row state_object::table[5] = {{msg_save, save, false},
                                              {msg_state_set, set, false},
                                              {msg_state_get, get, false},
                                              {msg_state_link, link, false},
                                              {msg_run, run, false}};

class state_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_state") return nullptr;
    return new state_object(request->owner, interface_name + ":" + request->name, request->stream,
                            request->block_size);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_state"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

state_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
