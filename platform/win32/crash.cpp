// crash.cpp: the crash report on Windows, from the unhandled-exception filter. It runs on the
// faulting thread after the fault, on the stack that the system keeps for it after an overflow;
// the system's dbghelp (for the minidump) is loaded when the report is armed, so that nothing is
// loaded after a fault that may have come from the loader.
// The frames are followed by their frame pointers, within the thread's stack; symbol names are
// not looked up (modules built with mingw carry no debug information that dbghelp reads).
#include "../platform.h"

#include <windows.h>

#include <cstring>

namespace platform {

namespace {

constexpr int most_frames = 64;

char report_file[MAX_PATH];
char dump_file[MAX_PATH];
t_crash_describer describer = nullptr;
volatile LONG reporting = 0;

t_crash_text text;
char file_text[2 * t_crash_text::capacity];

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
HANDLE create_disk_file(const char* path) {
  const HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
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

void add_place(uintptr_t address) {
  HMODULE module = nullptr;
  char path[MAX_PATH];
  const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
  if (GetModuleHandleExA(flags, reinterpret_cast<LPCSTR>(address), &module) && module != nullptr &&
      GetModuleFileNameA(module, path, sizeof path) != 0) {
    text.add(path).add("+").add_hex(address - reinterpret_cast<uintptr_t>(module));
  } else {
    text.add_hex(address);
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
  if (!dump_request.written) DeleteFileA(dump_file);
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

// The return addresses of the frames above the faulting one, by the chain of frame pointers,
// each one checked to lie in the thread's stack above the one before.
int caller_frames(const CONTEXT& context, uintptr_t* frames) {
#if defined(_M_IX86) || defined(__i386__)
  const NT_TIB* tib = reinterpret_cast<const NT_TIB*>(NtCurrentTeb());
  const auto low = reinterpret_cast<uintptr_t>(tib->StackLimit);
  const auto high = reinterpret_cast<uintptr_t>(tib->StackBase);
  uintptr_t frame = context.Ebp;
  int count = 0;
  while (count < most_frames && frame >= low && frame + 2 * sizeof(uintptr_t) <= high && frame % sizeof(uintptr_t) == 0) {
    const auto* words = reinterpret_cast<const uintptr_t*>(frame);
    if (words[1] == 0) break;
    frames[count++] = words[1];
    if (words[0] <= frame) break;
    frame = words[0];
  }
  return count;
#else
  (void)context;
  (void)frames;
  return 0;
#endif
}

uintptr_t faulting_instruction(const CONTEXT& context) {
#if defined(_M_IX86) || defined(__i386__)
  return context.Eip;
#else
  return context.Rip;
#endif
}

void report(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  const HANDLE file = create_disk_file(report_file);
  text.add("vek1 crashed: exception ").add_hex(record.ExceptionCode).add(" (").add(exception_name(record.ExceptionCode)).add(")");
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    const ULONG_PTR how = record.ExceptionInformation[0];
    text.add(how == 0 ? ", reading" : how == 1 ? ", writing" : ", executing").add(" address ").add_hex(record.ExceptionInformation[1]);
  }
  text.add("\n");
  const uintptr_t at = faulting_instruction(*pointers->ContextRecord);
  text.add("Fault at: ");
  add_place(at);
  text.add("\n");
  emit(file);
  if (describer != nullptr) describer(text);
  emit(file);
  uintptr_t frames[most_frames];
  const int count = caller_frames(*pointers->ContextRecord, frames);
  text.add("Backtrace:\n  #0 ");
  add_place(at);
  text.add("\n");
  for (int i = 0; i < count; ++i) {
    text.add("  #").add_decimal(i + 1).add(" ");
    add_place(frames[i]);
    text.add("\n");
  }
  emit(file);
  if (dumped(pointers)) {
    text.add("Minidump: ").add(dump_file).add("\n");
    emit(file);
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* pointers) {
  // A second thread that faults meanwhile waits for the end that the first one brings.
  if (InterlockedExchange(&reporting, 1) != 0) Sleep(INFINITE);
  report(pointers);
  // The end that the system gives a crashed program: its exception code as exit status, without
  // the debugger or the error box that it may start first.
  TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

bool arm_crash_report(const std::string& report_path, t_crash_describer describe) noexcept {
  const DWORD length = GetFullPathNameA(report_path.c_str(), sizeof report_file, report_file, nullptr);
  if (length == 0 || length >= sizeof report_file) return false;
  std::memcpy(dump_file, report_file, length + 1);
  char* const extension = std::strrchr(dump_file, '.');
  if (extension != nullptr && std::strchr(extension, '\\') == nullptr) *extension = '\0';
  if (std::strlen(dump_file) + 4 >= sizeof dump_file) return false;
  std::strcat(dump_file, ".dmp");
  describer = describe;

  // The system's copy, never one that lies in the game folder.
  char system_folder[MAX_PATH];
  const UINT folder_length = GetSystemDirectoryA(system_folder, MAX_PATH - 16);
  if (folder_length != 0 && folder_length < MAX_PATH - 16) {
    std::strcat(system_folder, "\\dbghelp.dll");
    if (const HMODULE dbghelp = LoadLibraryA(system_folder))
      write_dump = reinterpret_cast<t_write_dump>(reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
  }
  // Room on the stack for the filter after a stack overflow (the system has it from Vista on).
  using t_guarantee = BOOL(WINAPI*)(ULONG*);
  if (const HMODULE kernel = GetModuleHandleA("kernel32.dll")) {
    if (const auto guarantee = reinterpret_cast<t_guarantee>(
            reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadStackGuarantee")))) {
      ULONG size = 64 * 1024;
      guarantee(&size);
    }
  }
  SetUnhandledExceptionFilter(on_unhandled_exception);
  return true;
}

}  // namespace platform
