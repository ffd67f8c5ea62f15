// The sample module: it makes the engine's default main object, "i_editmode:editmode", which on
// the run message shows what the core offers it through the service table, and then returns.
#include <cstdio>
#include <string>

#include "object/h_msg.h"
#include "object/h_object.h"
#include "objman/i_factory.h"
#include "objman/i_objman.h"

namespace {

std::string joined(const t_string_list& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text.empty() ? "(none)" : text;
}

class h_editmode final : public h_object {
public:
  h_editmode(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, 0) {
    static const t_handler_row table[] = {{msg_run, on_run, false}};
    register_handlers(table);
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    i_objman& core = *self->owner;
    std::printf("%s: running\n", self->name.c_str());

    t_string_list offered;
    core.list_offered_names(offered);
    std::printf("%s: the modules offer %s\n", self->name.c_str(), joined(offered).c_str());

    // A helper created on this object's behalf joins the group named after it.
    h_msg_create request("i_editmode:helper,tools", self, nullptr, true, 0);
    if (core.dispatch(msg_create, &request) == core::res_ok) {
      t_string_list groups;
      core.list_groups(groups);
      std::printf("%s: created %s; groups now %s\n", self->name.c_str(), request.object->name.c_str(),
                  joined(groups).c_str());
    }
    std::printf("%s: done, the engine shuts down\n", self->name.c_str());
    return core::res_ok;
  }
};

class h_sample_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_editmode") return nullptr;
    return new h_editmode(request->owner, interface_name + ":" + request->name);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_editmode"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_editmode";
    return 1;
  }
};

h_sample_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
