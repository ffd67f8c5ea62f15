// A fixture module that imports a library of its own (beside.cpp), which lies beside it in the
// module folder: it loads only when the loader looks in the module's own folder. It offers
// "i_beside" plus the library's value.
#include <string>

#include "object/i_factory.h"
#include "object/i_objman.h"

extern "C" __declspec(dllimport) int beside_value();

namespace {

class beside_factory final : public i_factory {
public:
  h_object* create(const std::string&, h_msg_construct*) override { return nullptr; }
  int32_t has_interface(const std::string&) override { return 0; }
  void object_removed(const std::string&) override {}
  uint32_t offered_name(uint32_t index, std::string* name) override {
    if (index == 0 && name != nullptr) *name = "i_beside" + std::to_string(beside_value());
    return 1;
  }
};

beside_factory factory;

}  // namespace

extern "C" i_factory* GetFactory() { return &factory; }
