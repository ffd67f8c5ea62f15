// The module trace: on only when asked, and no file name can break its lines or reach the
// terminal as a command.
#include <gtest/gtest.h>

#include "support/environment.h"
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

}  // namespace
