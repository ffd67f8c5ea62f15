// The module trace: on only when asked, and no file name can break its lines or reach the
// terminal as a command.
#include <gtest/gtest.h>

#include "support/environment.h"
#include "workspace.h"
#include "object/h_msg.h"
#include "objman/h_obj_man.h"
#include "objman/trace.h"
#include "platform/platform.h"

namespace {

TEST(Trace, EscapesControlCharactersAndBytesThatAreNotUtf8) {
  struct row {
    std::string raw;
    std::string shown;
  };
  const row rows[] = {
      {"bin\\plain name.dll", "bin\\plain name.dll"},
      {"a\nvek1: module forged", "a\\x0Avek1: module forged"},
      {"\r\t\x1b[2J", "\\x0D\\x09\\x1B[2J"},
      {"del\x7f", "del\\x7F"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // é € and an emoji
      {"c1 \xc2\x9b", "c1 \\xC2\\x9B"},                       // a control character beyond ASCII
      {"lone \x9b \xff", "lone \\x9B \\xFF"},                 // bytes that start no sequence
      {"cut \xe2\x82", "cut \\xE2\\x82"},                     // a sequence cut short
      {"overlong \xc0\xaf \xe0\x80\xaf", "overlong \\xC0\\xAF \\xE0\\x80\\xAF"},
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const row& r : rows) EXPECT_EQ(trace_escaped(r.raw), r.shown) << r.shown;
}

TEST(Trace, IsOnForAnyValueButEmptyAndZero) {
  struct row {
    const char* value;  // null: not set
    bool on;
  };
  for (const row& r : {row{nullptr, false}, row{"", false}, row{"0", false}, row{"1", true}, row{"yes", true},
                       row{"00", true}}) {
    test_support::t_environment_variable trace("VEK1_TRACE", r.value);
    testing::internal::CaptureStderr();
    trace_module("bin\\x.dll", "loaded as x");
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, r.on ? "vek1: module " + platform::file_system_path("bin\\x.dll") + ": loaded as x\n" : "") << (r.value ? r.value : "(unset)");
  }
}

TEST(Trace, AListOfCategoryNamesChoosesThoseAndAnyOtherValueAll) {
  struct row {
    const char* value;  // null: not set
    uint8_t categories;
  };
  constexpr uint8_t all = trace::scan | trace::create | trace::link | trace::cache;
  const row rows[] = {
      {nullptr, 0},
      {"", 0},
      {"0", 0},
      {"1", all},
      {"scan", trace::scan},
      {"create,link", trace::create | trace::link},
      {" cache ,\tscan ", trace::cache | trace::scan},
      {"link,link,", trace::link},       // an empty field names nothing
      {",", all},                        // nor does a list of nothing but commas
      {"scan,creat", all},               // a misspelt name shows everything rather than less
      {"Scan", all},
      {"scan cache", all},               // names are separated by commas
  };
  for (const row& r : rows) EXPECT_EQ(trace::categories_of(r.value), r.categories) << (r.value ? r.value : "(unset)");
}

// An object that takes itself out of "all", and so destroys itself, when it is asked to link.
class h_quitter : public h_object {
public:
  h_object* target = nullptr;
  h_quitter(i_objman* owner_, const std::string& name_) : h_object(owner_, name_, 0) {
    links.push_back({"i_x:never", &target, 0});
    static const t_handler_row rows[] = {{msg_link, quit, true}};
    register_handlers(rows);
  }

private:
  static core::t_result quit(h_object* self, void*) {
    self->owner->remove_from_group(self, nullptr);
    return core::res_stop;
  }
};

// Message 4 delivered by the manager: each link that did not resolve, and none of an object that
// its own handler destroyed; with the category off, nothing.
TEST(Trace, LinksThatDoNotResolveAtMessageFourAreNamedWithTheirObject) {
  workspace ws;
  std::filesystem::create_directories(ws.path() / "mods");
  for (const char* setting : {"link", "scan,create,cache"}) {
    test_support::t_environment_variable asked("VEK1_TRACE", setting);
    h_obj_man manager("", "mods");
    h_object* right = nullptr;
    h_object* gone = &manager;  // a link that does not resolve clears its variable
    auto* left = new h_object(&manager, "i_a:left", 0);
    left->links.push_back({"i_x:gone", &gone, 0});
    left->links.push_back({"i_a:right", &right, 0});
    left->links.push_back({"i_x:bare", nullptr, 0});  // no variable: looked up again
    ASSERT_EQ(manager.add_to_group(left, nullptr), core::res_ok);
    auto* const right_object = new h_object(&manager, "i_a:right", 0);
    ASSERT_EQ(manager.add_to_group(right_object, nullptr), core::res_ok);
    ASSERT_EQ(manager.add_to_group(new h_quitter(&manager, "i_a:quitter"), nullptr), core::res_ok);
    testing::internal::CaptureStderr();
    EXPECT_EQ(manager.broadcast(msg_link, nullptr, nullptr), core::res_ok);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(written, std::string(setting) == "link" ? "vek1: link i_a:left: i_x:gone does not resolve\n"
                                                          "vek1: link i_a:left: i_x:bare does not resolve\n"
                                                        : "")
        << setting;
    EXPECT_EQ(right, right_object);
    EXPECT_EQ(gone, nullptr);
    EXPECT_EQ(manager.find_object("i_a:quitter", nullptr), core::res_failed);
  }
}

}  // namespace
