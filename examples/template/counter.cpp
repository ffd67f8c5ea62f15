// The counter module: counters. A counter counts the times it runs, answers msg_counter_read with
// the count, and is saved and restored with the program.
#include <memory>
#include <string>

#include "object/h_msg.h"
#include "object/i_factory.h"
#include "object/i_objman.h"
#include "object/stream.h"

namespace {

constexpr int32_t msg_counter_read = 100;  // uint32_t*: receives the count

class h_counter final : public h_object {
public:
  uint32_t count = 0;

  h_counter(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, object_saved) {
    // at_front false: the count follows the link block that the base handler writes.
    static const t_handler_row table[] = {
        {msg_run, on_run, false},
        {msg_save, on_save, false},
        {msg_counter_read, on_read, false},
    };
    register_handlers(table);
  }

  // Reads a saved block: the link block of a counter (it has no links, so a count of 0), then its
  // count. Anything else is refused.
  void restore(std::istream& in, uint32_t size) {
    uint32_t links = 0;
    if (!read_u32(in, links, &size) || links != 0 || !read_u32(in, count, &size) || size != 0) throw core::res_failed;
  }

private:
  static core::t_result on_run(h_object* self, void*) {
    ++static_cast<h_counter*>(self)->count;
    return core::res_ok;
  }

  static core::t_result on_save(h_object* self, void* arg) {
    write_u32(*static_cast<h_msg_save*>(arg)->stream, static_cast<h_counter*>(self)->count);
    return core::res_ok;
  }

  static core::t_result on_read(h_object* self, void* arg) {
    if (arg == nullptr) return core::res_failed;
    *static_cast<uint32_t*>(arg) = static_cast<h_counter*>(self)->count;
    return core::res_ok;
  }
};

class h_counter_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_counter") return nullptr;
    auto counter = std::make_unique<h_counter>(request->owner, interface_name + ":" + request->name);
    if (request->stream != nullptr) counter->restore(*request->stream, request->block_size);
    return counter.release();
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_counter"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (name == nullptr) return 1;
    if (index != 0) return 0;
    *name = "i_counter";
    return 1;
  }
};

h_counter_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
