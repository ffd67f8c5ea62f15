// The module that the object manager benchmarks load: it makes plain "i_bench" objects.
#include "objman/i_factory.h"
#include "objman/i_objman.h"

namespace {

class bench_factory final : public i_factory {
public:
  h_object* create(const std::string& interface_name, h_msg_construct* request) override {
    if (interface_name != "i_bench") return nullptr;
    return new h_object(request->owner, interface_name + ":" + request->name, 0);
  }
  int32_t has_interface(const std::string& interface_name) override { return interface_name == "i_bench"; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t, std::string*) override { return 0; }
};

bench_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
