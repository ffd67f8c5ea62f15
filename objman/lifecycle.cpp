// The object manager's life cycle: start-up (build file, module scan, main object), the run
// message, and shut-down (every object, then every module).
#include "objman/h_obj_man.h"

#include <exception>
#include <stdexcept>

#include "object/h_msg.h"

namespace {

// An exception object that a module threw can depend on that module's code (its virtual table,
// or on Windows the stub through which its destructor is called), and a fatal error travels on
// while the manager unloads the modules. Before it leaves the manager, replace it by an equal one
// made here: the engine's errors keep their class, text and code; any other exception becomes a
// standard one with its message, which the entry point reports alike.
[[noreturn]] void rethrow_made_here() {
  try {
    throw;
  } catch (core::t_result) {
    throw;  // a plain value
  } catch (const errors::h_except_sync& e) {
    throw errors::h_except_sync(e.code);
  } catch (const errors::h_except_object& e) {
    throw errors::h_except_object(e.code);
  } catch (const errors::h_except& e) {
    throw errors::h_except(e.text, e.code);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  } catch (...) {
    throw std::runtime_error("unknown exception");
  }
}

}  // namespace

const t_handler_row h_obj_man::handler_table[3] = {
    {msg_load_module, h_obj_man::on_load_module, false},
    {msg_create, h_obj_man::on_create, false},
    {msg_run, h_obj_man::on_run, false},
};

h_obj_man::h_obj_man(const std::string& descriptor, const std::string& module_folder)
    : i_objman(this, "i_objman:obj_man", object_notify_removal) {
  write_build_file();
  register_handlers(handler_table);
  try {
    scan_modules(module_folder, "*.dll", this, true);
    if (descriptor.empty()) return;
    h_msg_create request(descriptor, nullptr, nullptr, true, 0);
    if (dispatch(msg_create, &request) == core::res_ok) main_object = request.object;
  } catch (...) {
    // The destructor will not run: take down what was created before the modules go.
    destroy_all_objects();
    rethrow_made_here();
  }
}

h_obj_man::~h_obj_man() { destroy_all_objects(); }

void h_obj_man::destroy_all_objects() {
  h_obj_man::broadcast(msg_destroy, nullptr, nullptr);
  all_index_.clear();
  holders_.clear();
  groups.clear();
  all_ = nullptr;
}

core::t_result h_obj_man::on_run(h_object* self, void* arg) {
  auto& manager = *static_cast<h_obj_man*>(self);
  try {
    if (manager.main_object == nullptr) throw core::res_failed;
    return manager.main_object->dispatch(msg_run, arg);
  } catch (core::t_result) {
    throw errors::h_except_object(err_no_object);
  } catch (...) {
    rethrow_made_here();
  }
}

// Keeps its place in the service table.
core::t_result h_obj_man::reserved_op(uint32_t, uint32_t, uint32_t) { return core::res_failed; }
