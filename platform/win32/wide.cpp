// wide.cpp: the engine's narrow strings and the system's wide ones, converted here and nowhere
// else. A narrow string is read as UTF-8, and one that is not valid UTF-8 in the ANSI code page,
// so that a module passing an ANSI name keeps working; what the system gives back is UTF-8.
#include "../platform.h"
#include "../stream_path.h"
#include "win32_common.h"

#include <windows.h>

#include <new>

namespace platform::win32 {

namespace {

// The wide form in one code page, or false when the text is not valid in it.
bool convert(UINT code_page, const std::string& text, std::wstring& result) {
  const int length = static_cast<int>(text.size());
  const int size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (size <= 0) return false;
  result.assign(static_cast<size_t>(size), L'\0');
  return MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, text.data(), length, result.data(), size) == size;
}

}  // namespace

bool to_wide(const std::string& text, std::wstring& result, std::string* error) noexcept {
  // The calls that take a name allocated nothing before it had to be converted, and some run
  // where nothing may throw (a destructor putting attributes back): no room is a failure too.
  try {
    result.clear();
    if (text.find('\0') != std::string::npos) {
      set_error(error, "the name holds a NUL character");
      return false;
    }
    if (text.size() > 0x7FFFFFFFu) {
      set_error(error, "the name is too long");
      return false;
    }
    if (text.empty() || convert(CP_UTF8, text, result) || convert(CP_ACP, text, result)) return true;
    set_error(error, "the name is neither UTF-8 nor text of the system's code page");
  } catch (const std::bad_alloc&) {
    result.clear();
    if (error != nullptr) error->clear();
  }
  return false;
}

bool to_wide(std::string_view text, wchar_t* buffer, size_t capacity, std::string* error) noexcept {
  // Straight into the caller's buffer: this form serves where nothing may allocate.
  const auto refuse = [error](const char* why) noexcept {
    try {
      set_error(error, why);
    } catch (const std::bad_alloc&) {
    }
    return false;
  };
  // Whether it fits is the conversion's to say: a UTF-8 name takes more bytes than wide characters.
  if (capacity == 0 || text.size() > 0x7FFFFFFFu) return refuse("the name is too long");
  if (text.find('\0') != std::string_view::npos) return refuse("the name holds a NUL character");
  const int length = static_cast<int>(text.size());
  const int room = static_cast<int>(capacity - 1 > 0x7FFFFFFFu ? 0x7FFFFFFFu : capacity - 1);
  // A room of 0 would ask the system for the size instead of converting.
  if (length != 0 && room == 0) return refuse("the name is too long");
  int size = length == 0 ? 0 : MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, buffer, room);
  // The code page only for a name that is not UTF-8, never for one that is too long as UTF-8.
  if (size <= 0 && length != 0 && GetLastError() == ERROR_NO_UNICODE_TRANSLATION)
    size = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), length, buffer, room);
  if (size <= 0 && length != 0)
    return refuse(GetLastError() == ERROR_INSUFFICIENT_BUFFER ? "the name is too long"
                                                              : "the name is neither UTF-8 nor text of the system's code page");
  buffer[size] = L'\0';
  return true;
}

std::string to_utf8(const wchar_t* text, size_t length) {
  if (length == 0) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string result(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), result.data(), size, nullptr, nullptr);
  return result;
}

std::string to_utf8(const std::wstring& text) { return to_utf8(text.data(), text.size()); }

size_t to_utf8(const wchar_t* text, char* buffer, size_t capacity) noexcept {
  if (capacity == 0) return 0;
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, static_cast<int>(capacity), nullptr, nullptr);
  if (size <= 0) {
    buffer[0] = '\0';
    return 0;
  }
  return static_cast<size_t>(size - 1);
}

}  // namespace platform::win32

namespace platform {

std::filesystem::path stream_path(const std::string& path) {
  std::wstring wide;
  if (!win32::to_wide(path, wide, nullptr)) return {};
  return std::filesystem::path(wide);
}

std::string from_stream_path(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

}  // namespace platform
