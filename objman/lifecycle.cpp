// The object manager's life cycle: start-up (build file, module scan, main object), the run
// message, and shut-down (every object, then every module).
#include "objman/h_obj_man.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "object/except.h"
#include "object/h_msg.h"
#include "object/h_object.h"
#include "object/messages.h"
#include "object/result.h"
#include "objman/delivery_marks.h"
#include "objman/group_table.h"
#include "objman/module_table.h"
#include "objman/name_record.h"
#include "objman/remade_exceptions.h"

namespace {

// A setting of the environment is on for any value but none, an empty one and "0".
bool setting_on(const char* value) { return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0; }

}  // namespace

const t_handler_row h_obj_man::handler_table[7] = {
    {msg_load_module, h_obj_man::on_load_module, false},
    {msg_create, h_obj_man::on_create, false},
    {msg_run, h_obj_man::on_run, false},
    {msg_reload_module, h_obj_man::on_reload_module, false},
    {msg_list_modules, h_obj_man::on_list_modules, false},
    {msg_load_failure, h_obj_man::on_load_failure, false},
    {msg_write_file, h_obj_man::on_write_file, false},
};

h_obj_man::h_obj_man(const std::string& descriptor, const std::string& module_folder)
    : i_objman(this, "i_objman:obj_man", object_notify_removal), modules_(std::make_unique<h_module_table>()) {
  write_build_file();
  t_hosted engine;
  engine.module_folder = &module_folder;
  start(descriptor, engine);
}

h_obj_man::h_obj_man(const std::string& descriptor, const t_hosted& hosted)
    : i_objman(this, "i_objman:obj_man", object_notify_removal), modules_(std::make_unique<h_module_table>()) {
  start(descriptor, hosted);
}

void h_obj_man::start(const std::string& descriptor, const t_hosted& load) {
  register_handlers(handler_table);
  std::exception_ptr failure;
  try {
    modules_->open(setting_on(std::getenv("VEK1_MODULES_IN_PLACE")));
    if (load.module_folder != nullptr) scan_modules(*load.module_folder, "*.dll", this, true);
    h_module_table::load_each(load.module_files, this);
    for (const auto& [name, factory] : load.linked) modules_->link(name, factory);
    modules_->start_running();
    if (descriptor.empty()) return;
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    if (dispatch(msg_create, &request) == core::res_ok) main_object_ = request.object;
  } catch (...) {
    // The destructor will not run: take down what was created before the modules go. An error
    // on the way gives precedence to the one that ended the start, which is re-made here: the
    // library whose code threw it goes before the caller catches it.
    destroy_all_objects();
    failure = made_here();
  }
  if (!failure) return;
  modules_->unload();
  std::rethrow_exception(failure);
}

h_obj_man::~h_obj_man() noexcept {
  try {
    shutdown();
  } catch (...) {
    // Nobody to give it to: the entry point shuts down through shutdown(), so this is a manager
    // that goes another way, such as unwinding for an error that is already on its way.
  }
}

void h_obj_man::shutdown() {
  std::exception_ptr first = destroy_all_objects();
  text_map.clear();
  modules_->unload();  // first was made in the core and needs none of them
  cache_path.clear();
  if (first) std::rethrow_exception(first);
}

std::exception_ptr h_obj_man::destroy_all_objects() noexcept {
  std::exception_ptr first;
  // Here a factory cannot keep its object: every removal is complete, even when module code in it
  // refuses or throws, so each new round goes on with the objects that are left. A round that
  // takes none away (only a failure of memory) is the last.
  const bool outer = !shutting_down_;
  shutting_down_ = true;
  if (outer) table_.hold_record_frees();
  for (size_t left = static_cast<size_t>(-1);;) {
    const size_t now = table_.all() != nullptr ? table_.all()->size() : 0;
    if (now >= left) break;
    left = now;
    try {
      h_obj_man::broadcast(msg_destroy, nullptr, nullptr);
      break;
    } catch (...) {
      if (!first) first = made_here();
    }
  }
  if (table_.all() != nullptr && !table_.all()->empty()) destroy_left_alone(first);
  table_.clear();
  if (outer) shutting_down_ = false;
  return first;
}

void h_obj_man::destroy_left_alone(std::exception_ptr& first) noexcept {
  // Memory ran out: each object left leaves its groups before it is destroyed, so that no key
  // needs to be copied, and its own group's members follow in later turns.
  for (t_group* all; (all = table_.all()) != nullptr && !all->empty();) {
    t_removal_outcome outcome;
    const t_name_record* const record = table_.first_member(*all);
    remove_finally(record->in_all(), {nullptr, record}, false, outcome);
    if (outcome.error && !first) first = made_here(outcome.error);
  }
}

core::t_result h_obj_man::dispatch(int32_t msg, void* arg) {
  if (msg == msg_destroy) return core::res_unhandled;
  // A library that a reload replaced goes when the outermost message returns.
  struct t_depth {
    h_obj_man& manager;
    explicit t_depth(h_obj_man& manager_) noexcept : manager(manager_) { ++manager.dispatch_depth_; }
    ~t_depth() {
      if (--manager.dispatch_depth_ == 0 && innermost_delivery() == nullptr) manager.modules_->release_retired();
    }
    t_depth(const t_depth&) = delete;
    t_depth& operator=(const t_depth&) = delete;
  } depth(*this);
  return h_object::dispatch(msg, arg);
}

// Any other exception reaches the caller as it was thrown: its module is still loaded there.
core::t_result h_obj_man::on_run(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  try {
    if (manager.main_object_ == nullptr) throw core::res_failed;
    const t_delivery_mark mark(t_delivery_kind::message, manager.main_object_, msg_run);
    return manager.main_object_->dispatch(msg_run, arg);
  } catch (core::t_result) {
    throw errors::h_except_object(err_no_object);
  }
}

// Keeps its place in the service table.
core::t_result h_obj_man::reserved_op(uint32_t, uint32_t, uint32_t) { return core::res_failed; }
