// crash.cpp: the crash report on Windows: from the unhandled-exception filter for a structured
// exception, from the run-time's SIGABRT handler for abort(), and from the terminate handler for
// std::terminate (an exception that leaves any thread, a pure virtual call). It runs on the thread
// that met the end, on the stack that the system keeps for it after an overflow; dbghelp (for the
// minidump) is loaded when the report is armed, so that nothing is loaded after a fault that may
// have come from the loader.
// The report is written to a side file that takes the place of the old report only once it is
// whole, so that a report cut short leaves the previous one. The header and the place of the end
// come first; the frames after them are followed by their frame pointers, every frame checked to
// lie in the thread's stack and every return address in a loaded image before it is used, so
// that a wild jump or a smashed stack ends the backtrace with a note instead of a second fault.
// Symbol names are not looked up (modules built with mingw carry no debug information that
// dbghelp reads).
#include "../platform.h"
#include "win32_common.h"
#include "../library_names.h"

#include <windows.h>

#include <csignal>
#include <cxxabi.h>
#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace platform {

using namespace win32;

namespace {

constexpr int most_frames = 64;
constexpr size_t path_room = 4 * MAX_PATH;

wchar_t report_file[path_room];
wchar_t partial_file[path_room];
wchar_t dump_file[path_room];
char dump_name[3 * path_room];  // as the report names it
t_crash_describer describer = nullptr;
volatile LONG reporting = 0;

t_crash_text text;
char file_text[2 * t_crash_text::capacity];

// The run-time and system images, which a report looks past to name the code that called them.
constexpr const wchar_t* helper_images[] = {L"ntdll.dll", L"kernel32.dll", L"kernelbase.dll", L"msvcrt.dll",
                                            L"ucrtbase.dll", L"libstdc++-6.dll", L"libgcc_s_dw2-1.dll",
                                            L"libwinpthread-1.dll"};
HMODULE helpers[sizeof helper_images / sizeof helper_images[0]];
// Where RaiseException begins, in kernel32 and in kernelbase (which holds it from Windows 7 on): an
// exception whose address lies in it was raised, not met.
uintptr_t raise_starts[2] = {};
constexpr uintptr_t raise_extent = 512;

bool is_raised(const EXCEPTION_RECORD& record) {
  const auto address = reinterpret_cast<uintptr_t>(record.ExceptionAddress);
  for (const uintptr_t start : raise_starts)
    if (start != 0 && address - start < raise_extent) return true;
  return false;
}

// MiniDumpWriteDump, as dbghelp.h declares it; the header is not needed for one call.
using t_write_dump = BOOL(WINAPI*)(HANDLE process, DWORD process_id, HANDLE file, int type,
                                   void* exception_information, void* user_stream, void* callback);
t_write_dump write_dump = nullptr;
constexpr int dump_normal = 0;
struct t_dump_exception {  // MINIDUMP_EXCEPTION_INFORMATION
  DWORD thread_id;
  EXCEPTION_POINTERS* pointers;
  BOOL client_pointers;
};

// A disk file or none: a device of that name gets nothing.
HANDLE create_disk_file(const wchar_t* path) {
  const HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return file;
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
  }
  return file;
}

void write_all(HANDLE to, const char* data, size_t n) {
  while (n > 0) {
    DWORD done = 0;
    if (!WriteFile(to, data, static_cast<DWORD>(n), &done, nullptr) || done == 0) return;
    data += done;
    n -= done;
  }
}

// The text so far to standard error and the report file, with CR LF line ends in the file.
void emit(HANDLE file) {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error != nullptr && error != INVALID_HANDLE_VALUE) write_all(error, text.data(), text.size());
  if (file != INVALID_HANDLE_VALUE) write_all(file, file_text, text.with_crlf(file_text));
  text.clear();
}

// The image that holds code at address, by the memory's own description (no loader lock is
// taken, which the end may have come with); null for an address in no image or in no code.
HMODULE image_of(uintptr_t address) {
  MEMORY_BASIC_INFORMATION region;
  if (VirtualQuery(reinterpret_cast<const void*>(address), &region, sizeof region) != sizeof region) return nullptr;
  constexpr DWORD code = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  if (region.State != MEM_COMMIT || region.Type != MEM_IMAGE || (region.Protect & code) == 0) return nullptr;
  return static_cast<HMODULE>(region.AllocationBase);
}

bool is_helper(HMODULE image) {
  for (const HMODULE helper : helpers)
    if (helper != nullptr && helper == image) return true;
  return false;
}

void add_place(uintptr_t address) {
  // Static: the stack may be all but gone, and one thread reports at a time.
  const HMODULE module = image_of(address);
  static wchar_t path[path_room];
  static char name[3 * path_room];
  // A module loaded from the engine's copy is named by the file the copy was made from.
  const char* const module_file = module != nullptr ? library_names.find_loaded(module) : nullptr;
  if (module_file != nullptr) {
    text.add(module_file).add("+").add_hex(address - reinterpret_cast<uintptr_t>(module));
  } else if (module != nullptr && GetModuleFileNameW(module, path, path_room) != 0 &&
             to_utf8(path, name, sizeof name) != 0) {
    text.add(name).add("+").add_hex(address - reinterpret_cast<uintptr_t>(module));
  } else {
    text.add_hex(address).add(" (in no loaded module)");
  }
}

// The minidump is written by a thread of its own: the faulting thread's stack may have overflowed,
// and the dump writer needs much of one. A thread that does not end in time (the fault came
// while the loader's lock was held, which a new thread waits for) is given up.
constexpr DWORD dump_time_limit_ms = 15000;
struct t_dump_request {
  EXCEPTION_POINTERS* pointers;
  DWORD thread_id;
  bool written;
};
t_dump_request dump_request;

DWORD WINAPI write_dump_thread(void*) {
  const HANDLE dump = create_disk_file(dump_file);
  if (dump == INVALID_HANDLE_VALUE) return 0;
  t_dump_exception exception{dump_request.thread_id, dump_request.pointers, FALSE};
  dump_request.written =
      write_dump(GetCurrentProcess(), GetCurrentProcessId(), dump, dump_normal, &exception, nullptr, nullptr) != FALSE;
  CloseHandle(dump);
  if (!dump_request.written) DeleteFileW(dump_file);
  return 0;
}

bool dumped(EXCEPTION_POINTERS* pointers) {
  if (write_dump == nullptr) return false;
  dump_request = {pointers, GetCurrentThreadId(), false};
  const HANDLE writer = CreateThread(nullptr, 0, write_dump_thread, nullptr, 0, nullptr);
  if (writer == nullptr) return false;
  const bool ended = WaitForSingleObject(writer, dump_time_limit_ms) == WAIT_OBJECT_0;
  CloseHandle(writer);
  return ended && dump_request.written;
}

const char* exception_name(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer divide by zero";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return "misaligned data";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "array bounds exceeded";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    default: return "exception";
  }
}

uintptr_t instruction_of(const CONTEXT& context) {
#if defined(_M_IX86) || defined(__i386__)
  return context.Eip;
#else
  return context.Rip;
#endif
}

// The frames above the one that ended, by the chain of frame pointers: each frame must lie in
// the committed stack above the stack pointer and above the frame before, and each return
// address in a loaded image, or the walk stops there and says why in `stop`.
struct t_frames {
  uintptr_t at[most_frames];
  int count = 0;
  const char* stop = nullptr;
  uintptr_t stop_address = 0;
};

// The end of the committed, writable memory that the stack pointer lies in (the stack's top, for a
// stack pointer that leads to a stack); 0 for a stack pointer that leads to no such memory.
uintptr_t stack_top(uintptr_t stack_pointer) {
  MEMORY_BASIC_INFORMATION region;
  if (stack_pointer % sizeof(uintptr_t) != 0 ||
      VirtualQuery(reinterpret_cast<const void*>(stack_pointer), &region, sizeof region) != sizeof region ||
      region.State != MEM_COMMIT || (region.Protect & (PAGE_READWRITE | PAGE_EXECUTE_READWRITE)) == 0 ||
      (region.Protect & PAGE_GUARD) != 0)
    return 0;
  return reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
}

void walk(const CONTEXT& context, t_frames& frames) {
#if defined(_M_IX86) || defined(__i386__)
  const uintptr_t low = context.Esp;
  const uintptr_t high = stack_top(low);
  if (high == 0) {
    frames.stop = "the stack pointer leads to no stack at ";
    frames.stop_address = low;
    return;
  }
  // A call to an address in no image left its return address on top of the stack: the caller.
  if (image_of(context.Eip) == nullptr && low + sizeof(uintptr_t) <= high) {
    const uintptr_t caller = *reinterpret_cast<const uintptr_t*>(low);
    if (image_of(caller) != nullptr) frames.at[frames.count++] = caller;
  }
  uintptr_t frame = context.Ebp;
  while (frames.count < most_frames) {
    if (frame < low || frame > high - 2 * sizeof(uintptr_t) || frame % sizeof(uintptr_t) != 0) {
      if (frame != 0) {
        frames.stop = "the frame pointer leads out of the stack at ";
        frames.stop_address = frame;
      }
      return;
    }
    const auto* words = reinterpret_cast<const uintptr_t*>(frame);
    if (words[1] == 0) return;
    if (image_of(words[1]) == nullptr) {
      frames.stop = "a return address lies in no loaded module: ";
      frames.stop_address = words[1];
      return;
    }
    frames.at[frames.count++] = words[1];
    if (words[0] <= frame) return;
    frame = words[0];
  }
#else
  (void)context;
  (void)frames;
#endif
}

// True when the code before address is a call (direct, through a register, through memory), as
// before a return address; the bytes are read only inside the image that holds address.
bool after_call(uintptr_t address) {
  constexpr uintptr_t longest_call = 7;
  if (address < longest_call || image_of(address - longest_call) != image_of(address)) return false;
  const auto* code = reinterpret_cast<const unsigned char*>(address);
  const auto indirect = [&](int length) { return code[-length] == 0xFF && (code[1 - length] & 0x38) == 0x10; };
  return code[-5] == 0xE8 || indirect(2) || indirect(3) || indirect(6) || indirect(7);
}

// When the frame pointers do not lead there (through code built without them, as the run-time
// may be), the code that asked for the end is looked for among the words on the stack: the first
// return address, from the stack pointer up, into an image that is neither this handler's, the
// run-time's nor the system's.
constexpr size_t most_scanned_words = 16384;

uintptr_t caller_on_stack(const CONTEXT& context, HMODULE own) {
#if defined(_M_IX86) || defined(__i386__)
  const uintptr_t low = context.Esp;
  const uintptr_t high = stack_top(low);
  const auto* word = reinterpret_cast<const uintptr_t*>(low);
  for (size_t i = 0; i < most_scanned_words && reinterpret_cast<uintptr_t>(word + i + 1) <= high; ++i) {
    const HMODULE image = image_of(word[i]);
    if (image != nullptr && image != own && !is_helper(image) && after_call(word[i])) return word[i];
  }
#else
  (void)context;
  (void)own;
#endif
  return 0;
}

// How the process met its end, for the report's first line and the status it ends with.
enum class t_end { exception, abort, terminate };

void add_uncaught() {
  // The exception that reached std::terminate, when there is one: its type and its text.
  const std::exception_ptr current = std::current_exception();
  if (!current) return;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& error) {
    // The type's name as the source spells it, when there is room to spell it.
    int status = -1;
    char* const readable = abi::__cxa_demangle(typeid(error).name(), nullptr, nullptr, &status);
    text.add(", uncaught exception ").add(status == 0 && readable != nullptr ? readable : typeid(error).name()).add(": ");
    std::free(readable);
    const char* what = error.what();
    size_t n = 0;
    while (what[n] != '\0') ++n;
    text.add_printable(what, n, 512);
  } catch (...) {
    text.add(", an uncaught exception of another type");
  }
}

void report(t_end end, EXCEPTION_POINTERS* pointers) {
  const HANDLE file = create_disk_file(partial_file);
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const CONTEXT& context = *pointers->ContextRecord;
  const uintptr_t at = instruction_of(context);
  const bool raised = end == t_end::exception && is_raised(record);

  // First what happened and where, which need nothing of the stack.
  text.add("vek1 crashed: ");
  if (end == t_end::abort) {
    text.add("abort() was called");
  } else if (end == t_end::terminate) {
    text.add("std::terminate was called");
    add_uncaught();
  } else {
    text.add("exception ").add_hex(record.ExceptionCode).add(" (").add(exception_name(record.ExceptionCode)).add(")");
    if (raised) {
      text.add(", raised by a call to RaiseException");
    } else if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
      const ULONG_PTR how = record.ExceptionInformation[0];
      text.add(how == 0 ? ", reading" : how == 1 ? ", writing" : ", executing")
          .add(" address ")
          .add_hex(record.ExceptionInformation[1]);
    }
  }
  text.add("\n");
  if (end == t_end::exception && !raised) {
    text.add("Fault at: ");
    add_place(at);
    text.add("\n");
  }
  emit(file);
  if (describer != nullptr) describer(text);
  emit(file);

  static t_frames frames;
  frames = {};
  walk(context, frames);
  if (end != t_end::exception || raised) {
    // The first frame past this handler, the run-time and the system is the code that asked for
    // the end.
    const HMODULE own = end != t_end::exception ? image_of(reinterpret_cast<uintptr_t>(&report)) : nullptr;
    uintptr_t caller = 0;
    for (int i = 0; i < frames.count && caller == 0; ++i) {
      const HMODULE image = image_of(frames.at[i]);
      if (!is_helper(image) && image != own) caller = frames.at[i];
    }
    const bool scanned = caller == 0;
    if (scanned) caller = caller_on_stack(context, own);
    if (caller != 0) {
      text.add(scanned ? "Called from (found on the stack): " : "Called from: ");
      add_place(caller);
      text.add("\n");
    }
  }
  text.add("Backtrace:\n  #0 ");
  add_place(at);
  text.add("\n");
  for (int i = 0; i < frames.count; ++i) {
    text.add("  #").add_decimal(i + 1).add(" ");
    add_place(frames.at[i]);
    text.add("\n");
  }
  if (frames.stop != nullptr) text.add("  (the backtrace stops: ").add(frames.stop).add_hex(frames.stop_address).add(")\n");
  emit(file);
  if (dumped(pointers)) {
    text.add("Minidump: ").add(dump_name).add("\n");
    emit(file);
  }
  if (file != INVALID_HANDLE_VALUE) {
    const bool closed = FlushFileBuffers(file) && CloseHandle(file);
    if (!closed || !MoveFileExW(partial_file, report_file, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      DeleteFileW(partial_file);
  }
}

// The end that the system gives a crashed program: its exception code as exit status, without
// the debugger or the error box that it may start first.
[[noreturn]] void end_process(DWORD status) {
  TerminateProcess(GetCurrentProcess(), status);
  ExitProcess(status);
}

// A second thread that ends meanwhile waits for the end that the first one brings.
void take_turn() {
  if (InterlockedExchange(&reporting, 1) != 0) Sleep(INFINITE);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  take_turn();
  report(t_end::exception, pointers);
  end_process(pointers->ExceptionRecord->ExceptionCode);
}

// abort() and std::terminate have no exception record: the report takes the thread's context as
// it is here, with a record of its own for the dump.
[[noreturn]] void report_here(t_end end, DWORD status) {
  take_turn();
  static CONTEXT context;
  static EXCEPTION_RECORD record;
  RtlCaptureContext(&context);
  record.ExceptionCode = status;
  record.ExceptionAddress = reinterpret_cast<void*>(instruction_of(context));
  EXCEPTION_POINTERS pointers{&record, &context};
  report(end, &pointers);
  end_process(status);
}

// The status that the run-time's abort() ends with.
constexpr DWORD abort_status = 3;

void on_abort(int) { report_here(t_end::abort, abort_status); }

[[noreturn]] void on_terminate() { report_here(t_end::terminate, abort_status); }

// The report's side file: the report's own name with a part of its own, in the same folder, so
// that the move that puts it in place is a rename.
bool side_names(const wchar_t* report, size_t length) {
  constexpr wchar_t partial_suffix[] = L".partial";
  constexpr size_t suffix_length = sizeof partial_suffix / sizeof partial_suffix[0] - 1;
  if (length + suffix_length >= path_room) return false;
  for (size_t i = 0; i <= length; ++i) partial_file[i] = report[i];
  for (size_t i = 0; i <= suffix_length; ++i) partial_file[length + i] = partial_suffix[i];

  // The dump: ".dmp" for the extension of the report's own name.
  size_t stem = length;
  for (size_t i = length; i > 0; --i) {
    if (report[i - 1] == L'\\' || report[i - 1] == L'/') break;
    if (report[i - 1] == L'.') {
      stem = i - 1;
      break;
    }
  }
  if (stem + 4 >= path_room) return false;
  for (size_t i = 0; i < stem; ++i) dump_file[i] = report[i];
  constexpr wchar_t dump_suffix[] = L".dmp";
  for (size_t i = 0; i < 5; ++i) dump_file[stem + i] = dump_suffix[i];
  return to_utf8(dump_file, dump_name, sizeof dump_name) != 0;
}

}  // namespace

bool arm_crash_report(const std::string& report_path, t_crash_describer describe) noexcept {
  try {
    wchar_t given[path_room];
    if (!to_wide(report_path, given, path_room, nullptr)) return false;
    const DWORD length = GetFullPathNameW(given, path_room, report_file, nullptr);
    if (length == 0 || length >= path_room || !side_names(report_file, length)) return false;
  } catch (...) {
    return false;  // no memory for the conversion
  }
  describer = describe;

  for (size_t i = 0; i < sizeof helper_images / sizeof helper_images[0]; ++i)
    helpers[i] = GetModuleHandleW(helper_images[i]);
  const wchar_t* const raisers[] = {L"kernel32.dll", L"kernelbase.dll"};
  for (size_t i = 0; i < 2; ++i)
    if (const HMODULE image = GetModuleHandleW(raisers[i]))
      raise_starts[i] = reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(GetProcAddress(image, "RaiseException")));

  // The system's copy, never one that lies in the game folder.
  wchar_t system_folder[path_room];
  const UINT folder_length = GetSystemDirectoryW(system_folder, path_room - 16);
  if (folder_length != 0 && folder_length < path_room - 16) {
    constexpr wchar_t dbghelp_name[] = L"\\dbghelp.dll";
    for (size_t i = 0; i < sizeof dbghelp_name / sizeof dbghelp_name[0]; ++i)
      system_folder[folder_length + i] = dbghelp_name[i];
    if (const HMODULE dbghelp = LoadLibraryW(system_folder))
      write_dump = reinterpret_cast<t_write_dump>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  }
  // Room on the stack for the filter after a stack overflow (the system has it from Vista on).
  using t_guarantee = BOOL(WINAPI*)(ULONG*);
  if (const HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (const auto guarantee = reinterpret_cast<t_guarantee>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadStackGuarantee")))) {
      ULONG size = 64 * 1024;
      guarantee(&size);
    }
  }
  SetUnhandledExceptionFilter(on_unhandled_exception);
  // abort() tells no error box but standard error, and then raises SIGABRT, which is reported;
  // std::terminate (an exception that leaves a thread, a pure virtual call) is reported itself.
  _set_error_mode(_OUT_TO_STDERR);
  std::signal(SIGABRT, on_abort);
  std::set_terminate(on_terminate);
  return true;
}

}  // namespace platform
