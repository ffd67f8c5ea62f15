#include "host/h_host.h"

#include <filesystem>
#include <stdexcept>

#include "object/h_msg.h"
#include "objman/delivery_marks.h"
#include "objman/h_obj_man.h"
#include "objman/module_table.h"
#include "host/scratch_folder.h"

// The scratch folder is declared first, so that it goes last: objects may write there while they
// are destroyed.
struct h_host::t_parts {
  h_scratch_folder scratch;
  h_obj_man manager;

  t_parts(const std::string& descriptor, const h_obj_man::t_hosted& load) : manager(descriptor, load) {}
};

h_host::h_host(std::unique_ptr<t_parts> parts) : parts_(std::move(parts)) {}
// The moves and the destructor are defaulted here, where t_parts is complete, because unique_ptr
// needs the full type to delete it.
h_host::h_host(h_host&&) noexcept = default;
h_host& h_host::operator=(h_host&&) noexcept = default;
h_host::~h_host() = default;

h_host h_host::over_folder(const std::string& folder, const std::string& descriptor) {
  h_obj_man::t_hosted load;
  // Holds the address of the caller's string, which must stay alive at least through the
  // construction below.
  load.module_folder = &folder;
  return h_host(std::make_unique<t_parts>(descriptor, load));
}

h_host h_host::over_files(const std::vector<std::string>& files, const std::string& descriptor) {
  h_obj_man::t_hosted load;
  load.module_files = files;
  return h_host(std::make_unique<t_parts>(descriptor, load));
}

h_host h_host::over_factories(const std::vector<t_linked_factory>& factories, const std::string& descriptor) {
  h_obj_man::t_hosted load;
  for (const auto& linked : factories) {
    if (linked.factory == nullptr)
      throw std::invalid_argument("h_host::over_factories: the factory of module \"" + linked.module_name + "\" is null");
    load.linked.emplace_back(linked.module_name, linked.factory);
  }
  return h_host(std::make_unique<t_parts>(descriptor, load));
}

i_objman& h_host::manager() { return parts_->manager; }

std::vector<std::string> h_host::module_names() const {
  std::vector<std::string> names;
  for (const auto& [name, module] : parts_->manager.module_table()) names.push_back(name);
  return names;
}

h_object* h_host::create(const std::string& descriptor) {
  // No sender, no stream and a block size of 0: the object joins no sender's group and has no
  // saved block to read.
  h_msg_create request(descriptor, nullptr, nullptr, false, 0);
  if (parts_->manager.dispatch(msg_create, &request) != core::res_ok) return nullptr;
  return request.object;
}

h_object* h_host::find(const std::string& text) {
  h_object* found = nullptr;
  if (parts_->manager.find_object(text, &found) != core::res_ok) return nullptr;
  return found;
}

core::t_result h_host::run(h_object* object, void* arg) {
  if (object == nullptr) return parts_->manager.dispatch(msg_run, arg);
  // Marked as the engine marks what it hands to module code: a reload of the object's module from
  // inside its run is refused, and no library goes while its code runs.
  const t_delivery_mark mark(t_delivery_kind::message, object, msg_run);
  return object->dispatch(msg_run, arg);
}

void h_host::link() { parts_->manager.broadcast(msg_link, nullptr, nullptr); }

core::t_result h_host::destroy(h_object* object) { return parts_->manager.remove_from_group(object, nullptr); }

core::t_result h_host::reload(h_msg_reload& request, const std::string& new_build) {
  if (new_build.empty()) return parts_->manager.dispatch(msg_reload_module, &request);
  return parts_->manager.reload_from(new_build, request);
}

void h_host::destroy_all() { parts_->manager.broadcast(msg_destroy, nullptr, nullptr); }

core::t_result h_host::save(const std::string& file, const std::string* start, const std::string* group) {
  return parts_->manager.save_cache(path(file), start, group);
}

core::t_result h_host::load(const std::string& file, std::string* start_out, bool start, t_string_list* skipped) {
  return parts_->manager.load_cache(path(file), start_out, start ? 1 : 0, skipped);
}

namespace {

// A name that stays inside the folder it is read in: relative, without a drive, and no part of it
// "..". Both separators count, since the engine reads a backslash as one on every platform.
bool stays_inside(const std::string& relative) {
  if (relative.empty() || relative[0] == '/' || relative[0] == '\\') return false;
  if (relative.size() > 1 && relative[1] == ':') return false;  // "C:x", "C:\\x"
  if (std::filesystem::path(relative).has_root_path()) return false;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = relative.find_first_of("/\\", start);
    if (relative.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::string h_host::path(const std::string& relative) {
  if (!stays_inside(relative))
    throw std::invalid_argument("h_host: \"" + relative + "\" leaves the scratch folder (a name relative to it, "
                                "without \"..\", is expected)");
  return (parts_->scratch.path() / relative).string();
}

void h_host::shutdown() { parts_->manager.shutdown(); }
