// A fixture module built from this one source in several versions (FIXTURE_VERSION), to be
// replaced by another while its "i_versioned" objects live. Each object saves its link block, a
// count and a label; version 3 expects a field more than the others write, so it reads past their
// blocks; version 4 reads the count but not the label, so it reads less than them; version 5 no
// longer makes "i_versioned" at all. Objects named "i_versioned:plain..." are not saved (no
// object_saved flag); the factory hears of the removal of objects named "i_versioned:kept..." and
// refuses it while told to; from version 2 on, an object restored with the label "throws a
// result" or "throws an error" throws that from its constructor, and one restored with the label
// "refuses" refuses itself (flags 4). Told to, the factory asks for a reload of its own module
// from inside its next create; the run message asks for the reload that its argument names.
#include <list>
#include <utility>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/stream.h"
#include "saved_string.h"
#include "versioned_fixture.h"

namespace {

constexpr uint32_t version = FIXTURE_VERSION;

bool refusing_removal = false;
bool reload_on_create = false;

uint32_t flags_for(const std::string& name) {
  if (name.rfind("i_versioned:plain", 0) == 0) return 0;
  if (name.rfind("i_versioned:kept", 0) == 0) return object_saved | object_notify_removal;
  return object_saved;
}

class versioned_object final : public h_object {
public:
  versioned_object(i_objman* owner_, const std::string& name_, std::istream* in, uint32_t size)
      : h_object(owner_, name_, flags_for(name_)) {
    register_handlers(table);
    if (in != nullptr) restore(*in, size);
    // From the second version on, a label may ask the constructor to throw what it names.
    if (version >= 2 && label_ == "throws a result") throw core::res_failed;
    if (version >= 2 && label_ == "throws an error") throw errors::h_except("restore failed", 7);
    if (version >= 2 && label_ == "refuses") flags |= object_refused;
  }

private:
  static const t_handler_row table[7];
  uint32_t count_ = 0;
  std::string label_;
  std::list<h_object*> targets_;  // the variables that the restored links fill

  void restore(std::istream& in, uint32_t budget) {
    uint32_t links_saved = 0;
    if (!read_u32(in, links_saved, &budget)) return;
    for (uint32_t i = 0; i < links_saved; ++i) {
      std::string link_name;
      if (!take_string(in, link_name, budget)) return;
      targets_.push_back(nullptr);
      links.push_back(t_link{std::move(link_name), &targets_.back(), 0});
    }
    if (!read_u32(in, count_, &budget) || version == 4 || !take_string(in, label_, budget)) return;
    if (version >= 3) {
      uint32_t extra = 0;
      read_u32(in, extra, &budget);
    }
  }

  static core::t_result save(h_object* self_, void* arg) {
    auto& self = static_cast<versioned_object&>(*self_);
    std::ostream& out = *static_cast<h_msg_save*>(arg)->stream;
    write_u32(out, self.count_);
    write_string(out, self.label_);
    return core::res_ok;
  }
  static core::t_result get(h_object* self_, void* arg) {
    auto& self = static_cast<versioned_object&>(*self_);
    auto& answer = *static_cast<t_versioned*>(arg);
    answer.version = version;
    answer.count = self.count_;
    answer.label = self.label_;
    return core::res_ok;
  }
  static core::t_result set(h_object* self_, void* arg) {
    auto& self = static_cast<versioned_object&>(*self_);
    const auto& given = *static_cast<const t_versioned*>(arg);
    self.count_ = given.count;
    self.label_ = given.label;
    return core::res_ok;
  }
  static core::t_result refuse(h_object*, void* arg) {
    refusing_removal = *static_cast<bool*>(arg);
    return core::res_ok;
  }
  static core::t_result reload_next(h_object*, void* arg) {
    reload_on_create = *static_cast<bool*>(arg);
    return core::res_ok;
  }
  static core::t_result reload(h_object* self, void* arg) {
    auto& request = *static_cast<t_versioned_reload*>(arg);
    h_msg_reload record(request.module, request.as_sender ? self : nullptr);
    request.result = self->owner->dispatch(msg_reload_module, &record);
    request.reason = record.reason;
    return core::res_ok;
  }
};

const t_handler_row versioned_object::table[7] = {{msg_save, save, false},
                                                  {msg_run, reload, false},
                                                  {msg_versioned_get, get, false},
                                                  {msg_versioned_set, set, false},
                                                  {msg_versioned_reload, reload, false},
                                                  {msg_versioned_refuse, refuse, false},
                                                  {msg_versioned_reload_next, reload_next, false}};

class versioned_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (version == 5 || interface_name != "i_versioned") return nullptr;
    if (reload_on_create) {
      reload_on_create = false;
      h_msg_reload record("versioned");
      request->owner->dispatch(msg_reload_module, &record);
    }
    return new versioned_object(request->owner, interface_name + ":" + request->name, request->stream,
                                request->block_size);
  }
  int32_t has_interface(const std::string& interface_name) override {
    return version != 5 && interface_name == "i_versioned";
  }
  void object_removed(const std::string&) override {
    if (refusing_removal) throw core::res_failed;
  }
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

versioned_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
