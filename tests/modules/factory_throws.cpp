// A module whose GetFactory throws, by FACTORY_THROWS: "except" errors::h_except with code 12,
// "subclass" a class of the module's own derived from it, with code 13, "own" a class of the
// module's own with no engine base, "result" core::res_failed. The library's unloading is logged,
// with " after report" when "last_bug.txt" is already there.
#include <filesystem>
#include <string>

#include "fixture_log.h"
#include "object/i_factory.h"

namespace {

const std::string how = FACTORY_THROWS;

class module_error final : public errors::h_except {
public:
  module_error() : h_except("module's own subclass", 13) {}
  ~module_error() override { fixture_log("module_error gone"); }
};

struct module_trouble {
  std::string what = "module's own class";
  virtual ~module_trouble() = default;
};

struct unload_witness {
  ~unload_witness() {
    std::error_code unreadable;
    fixture_log("unload factory_throws_" + how +
                (std::filesystem::exists("last_bug.txt", unreadable) ? " after report" : ""));
  }
} witness;

}  // namespace

extern "C" i_factory* GetFactory() {
  if (how == "except") throw errors::h_except("GetFactory", 12);
  if (how == "subclass") throw module_error();
  if (how == "own") throw module_trouble();
  throw core::res_failed;
}
