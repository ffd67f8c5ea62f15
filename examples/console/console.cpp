// The console module: the engine's default main object, "i_editmode:editmode". On the run
// message it reads commands from standard input, one a line, and answers on standard output
// until "quit" or the end of input.
#include <cstdio>
#include <new>
#include <string>

#include "commands.h"
#include "lines.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "terminal.h"

namespace {

const char* const interface_name = "i_editmode";

class h_console final : public h_object {
public:
  h_console(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, 0) {
    static const t_handler_row table[] = {{msg_run, on_run, false}};
    register_handlers(table);
  }
  // A command can take the console itself down (through the own group of another object): the
  // session in progress hears of it and touches nothing of this object any more.
  ~h_console() override {
    if (alive_ != nullptr) *alive_ = false;
  }

private:
  static bool a_console_runs;  // one console at a time reads the input
  bool* alive_ = nullptr;      // the running session's flag

  static core::t_result on_run(h_object* self, void*) {
    if (a_console_runs) return core::res_failed;
    struct t_running {
      h_console& console;
      bool alive = true;
      ~t_running() {
        a_console_runs = false;
        if (alive) console.alive_ = nullptr;
      }
    } running{*static_cast<h_console*>(self)};
    running.console.alive_ = &running.alive;
    a_console_runs = true;
    session(*self->owner, self, running.alive);
    return core::res_ok;
  }

  // Reads and runs commands; `self` may be destroyed by one of them, and is not used after that.
  // Nothing that fails here ends the engine: each failure is answered, and the session goes on
  // with the next line (or ends, when it cannot even start).
  static void session(i_objman& core, h_object* self, const bool& alive) {
    const bool interactive = open_terminal();
    t_session state{core, self, stdout};
    // A person at a terminal sees each answer at once; a script gets its answers in batches, sent
    // whenever the console would wait for input, and at the end however the session ends.
    state.at_once = interactive;
    struct t_last_answers {
      t_session& state;
      ~t_last_answers() { send_answers(state); }
    } last_answers{state};
    try {
      read_commands(state, interactive, alive);
    } catch (...) {
      answer_exception(state, nullptr);
    }
  }

  static void read_commands(t_session& state, bool interactive, const bool& alive) {
    t_input input(stdin, [&state] { send_answers(state); });
    if (interactive) {
      std::string build;
      state.core.build_info(build);
      std::printf("vek1 console (%s). Type help for the commands, quit to leave.\n", build.c_str());
    }
    std::string text;
    while (!state.quit && alive) {
      try {
        if (!next_line(state, input, interactive, text)) break;
      } catch (...) {
        answer_exception(state, nullptr);
        if (state.at_once) send_answers(state);
      }
    }
    if (!alive) answer_line(state, "the console was removed; the engine shuts down");
  }

  // One line read and run; false at the end of input.
  static bool next_line(t_session& state, t_input& input, bool interactive, std::string& text) {
    if (interactive) {
      std::fputs("> ", stdout);
      std::fflush(stdout);
    }
    switch (read_line(input, text)) {
      case t_line::ended:
        if (interactive) std::fputc('\n', stdout);
        return false;
      case t_line::too_long:
        answer_line(state, "error: a line longer than " + std::to_string(longest_line) + " bytes is not run");
        break;
      case t_line::no_memory: throw std::bad_alloc();
      case t_line::read: run_line(state, text); break;
    }
    return true;
  }
};

bool h_console::a_console_runs = false;

class h_console_factory final : public i_factory {
public:
  h_object* create(const std::string& interface, h_msg_construct* request) override {
    if (interface != interface_name) return nullptr;
    return new h_console(request->owner, interface + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface) override { return interface == interface_name; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = interface_name;
    return 1;
  }
};

h_console_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
