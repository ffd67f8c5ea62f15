// The conversion of the engine's narrow names into a buffer of wide characters, the form that
// serves where nothing may allocate: it fits by wide characters, not by bytes, never reads a
// UTF-8 name that is too long in the code page, and never writes past the buffer.
#include "platform/win32/win32_common.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::win32::to_wide;

TEST(WideBuffer, FitsByWideCharactersAndRefusesWhatDoesNot) {
  const std::string cyrillic = "\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0";  // "Игра": 8 bytes, 4 wide characters
  struct t_row {
    const char* what;
    std::string text;
    size_t capacity;
    bool converts;
    std::wstring expected;
  };
  const t_row rows[] = {
      {"more bytes than room, fewer characters", cyrillic, 5, true, L"\u0418\u0433\u0440\u0430"},
      {"one character too many", cyrillic, 4, false, L""},
      {"not UTF-8: the code page", "caf\xE9", 8, true, L""},
      {"empty", "", 1, true, L""},
      {"no room for a character", "a", 1, false, L""},
      {"a NUL inside", std::string("a\0b", 3), 8, false, L""},
  };
  for (const t_row& row : rows) {
    wchar_t buffer[16];
    for (wchar_t& slot : buffer) slot = L'#';
    std::string error;
    EXPECT_EQ(to_wide(row.text, buffer, row.capacity, &error), row.converts) << row.what;
    if (row.converts) {
      if (!row.expected.empty()) {
        EXPECT_EQ(std::wstring(buffer), row.expected) << row.what;
      }
      EXPECT_EQ(buffer[std::wstring(buffer).size()], L'\0') << row.what;
    } else {
      EXPECT_FALSE(error.empty()) << row.what;
    }
    EXPECT_EQ(buffer[row.capacity], L'#') << row.what << ": written past the buffer";
  }
}

}  // namespace
