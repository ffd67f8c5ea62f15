// crash.cpp: the crash report on POSIX, from a signal handler on an alternate stack (so that a
// stack overflow is reported too). After the fault it keeps to system calls that a handler may
// make: the modules come from /proc/self/maps read at that moment (dl_iterate_phdr and dladdr take
// the loader's lock, which the fault may hold), the frames from the unwinder, whose library is
// loaded at arming time and which finds its tables without a lock on this system. Symbol names
// are not looked up: the modules export none but GetFactory, and the offsets are what addr2line
// takes.
#include "../platform.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <ucontext.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int most_frames = 64;
constexpr size_t most_modules = 32;

char report_file[PATH_MAX];
t_crash_describer describer = nullptr;
std::atomic<bool> reporting{false};
// Large enough for the unwinder, and for the sanitizers' interceptors in their builds.
alignas(16) char handler_stack[128 * 1024];

t_crash_text text;
char file_text[2 * t_crash_text::capacity];  // the text with CR LF line ends
char maps_chunk[4096];

void write_all(int fd, const char* data, size_t n) noexcept {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    n -= static_cast<size_t>(done);
  }
}

// The text so far to standard error and the report file, which then holds it with CR LF line
// ends, as the engine's other text files.
void emit(int file) noexcept {
  write_all(STDERR_FILENO, text.data(), text.size());
  if (file >= 0) write_all(file, file_text, text.with_crlf(file_text));
  text.clear();
}

// A regular file or none: a FIFO does not block the open, and is not written.
int open_report() noexcept {
  const int fd = open(report_file, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) return -1;
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// ---- Where an address lies ----------------------------------------------------------------------

struct t_place {
  uintptr_t address = 0;
  int module = -1;      // index into module_paths, -1: not in a file
  uintptr_t offset = 0;  // from the module's load address
};

char module_paths[most_modules][PATH_MAX];
size_t module_count = 0;

int module_index(const char* path, size_t n) noexcept {
  for (size_t i = 0; i < module_count; ++i)
    if (std::strncmp(module_paths[i], path, n) == 0 && module_paths[i][n] == '\0') return static_cast<int>(i);
  if (module_count == most_modules || n >= PATH_MAX) return -1;
  std::memcpy(module_paths[module_count], path, n);
  module_paths[module_count][n] = '\0';
  return static_cast<int>(module_count++);
}

uintptr_t parse_hex(const char*& at, const char* end) noexcept {
  uintptr_t value = 0;
  for (; at < end; ++at) {
    const char c = *at;
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (digit < 0) break;
    value = value * 16 + static_cast<uintptr_t>(digit);
  }
  return value;
}

// The walk over /proc/self/maps, one line at a time: the previous line's file, and where that
// file is loaded (the start of its mapping at offset 0, which comes first).
struct t_maps_walk {
  char path[PATH_MAX];
  size_t path_size = 0;
  uintptr_t load_address = 0;
};
t_maps_walk walk;

// One line: "start-end perms offset dev inode   path".
void place_by_line(const char* at, const char* end, t_place* places, size_t count) noexcept {
  const uintptr_t start = parse_hex(at, end);
  ++at;
  const uintptr_t stop = parse_hex(at, end);
  uintptr_t offset = 0;
  for (int field = 0; field < 4 && at < end; ++field) {  // perms, offset, dev, inode
    while (at < end && *at == ' ') ++at;
    if (field == 1) offset = parse_hex(at, end);
    while (at < end && *at != ' ') ++at;
  }
  while (at < end && *at == ' ') ++at;
  const size_t path_size = static_cast<size_t>(end - at);
  if (at == end || *at != '/' || path_size >= PATH_MAX) {
    walk.path_size = 0;
    return;
  }
  const bool same_file = path_size == walk.path_size && std::memcmp(at, walk.path, path_size) == 0;
  if (offset == 0 || !same_file) walk.load_address = start - offset;
  std::memcpy(walk.path, at, path_size);
  walk.path_size = path_size;
  for (size_t i = 0; i < count; ++i) {
    if (places[i].address < start || places[i].address >= stop) continue;
    places[i].module = module_index(at, path_size);
    places[i].offset = places[i].address - walk.load_address;
  }
}

void place_all(t_place* places, size_t count) noexcept {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  size_t kept = 0;
  for (;;) {
    const ssize_t got = read(fd, maps_chunk + kept, sizeof maps_chunk - kept);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const char* const end = maps_chunk + kept + got;
    const char* line = maps_chunk;
    for (const char* newline; (newline = static_cast<const char*>(std::memchr(line, '\n', end - line))) != nullptr;
         line = newline + 1)
      place_by_line(line, newline, places, count);
    kept = static_cast<size_t>(end - line);
    if (kept == sizeof maps_chunk) kept = 0;  // a line longer than the chunk: dropped
    std::memmove(maps_chunk, line, kept);
  }
  close(fd);
}

void add_place(const t_place& place) noexcept {
  if (place.module < 0) {
    text.add_hex(place.address);
    return;
  }
  text.add(module_paths[place.module]).add("+").add_hex(place.offset);
}

// ---- The report ---------------------------------------------------------------------------------

const char* signal_name(int number) noexcept {
  switch (number) {
    case SIGSEGV: return "SIGSEGV (invalid memory access)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic fault)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "signal";
  }
}

uintptr_t faulting_instruction(const void* context) noexcept {
  const auto* user = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
  return static_cast<uintptr_t>(user->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(user->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(user->uc_mcontext.pc);
#else
  (void)user;
  return 0;
#endif
}

void report(int number, const siginfo_t* info, const void* context) noexcept {
  const int file = open_report();
  text.add("vek1 crashed: signal ").add_decimal(number).add(", ").add(signal_name(number));
  // What a fault touched; an abort touches nothing.
  if (number != SIGABRT) text.add(", address ").add_hex(reinterpret_cast<uintptr_t>(info->si_addr));
  text.add("\n");

  void* frames[most_frames];
  const int frame_count = backtrace(frames, most_frames);
  t_place places[most_frames + 1];
  places[0].address = faulting_instruction(context);
  // The frames from the faulting one on: those of the handler and of the signal's return come
  // first. Unwound through the signal frame, the faulting frame's address is the instruction's.
  int first = 0;
  for (int i = 0; i < frame_count; ++i) {
    if (reinterpret_cast<uintptr_t>(frames[i]) != places[0].address) continue;
    first = i;
    break;
  }
  size_t count = 1;
  for (int i = first; i < frame_count; ++i) places[count++].address = reinterpret_cast<uintptr_t>(frames[i]);
  place_all(places, count);

  text.add("Fault at: ");
  add_place(places[0]);
  text.add("\n");
  emit(file);
  // What the engine knows, written by itself: a description that faults leaves the lines above.
  if (describer != nullptr) describer(text);
  emit(file);
  text.add("Backtrace:\n");
  for (size_t i = 1; i < count; ++i) {
    text.add("  #").add_decimal(static_cast<int64_t>(i - 1)).add(" ");
    add_place(places[i]);
    text.add("\n");
  }
  emit(file);
  if (file >= 0) close(file);
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  // A second thread that faults meanwhile waits for the end that the first one brings.
  if (reporting.exchange(true)) {
    for (;;) pause();
  }
  const int saved_errno = errno;
  report(number, info, context);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  // Pending until the handler returns, then the default action: a signal that a fault raised
  // would come again from the instruction anyway; one sent by kill or abort would not.
  raise(number);
  errno = saved_errno;
}

}  // namespace

bool arm_crash_report(const std::string& report_path, t_crash_describer describe) noexcept {
  std::string absolute;
  if (report_path.empty() || report_path[0] != '/') {
    char folder[PATH_MAX];
    if (getcwd(folder, sizeof folder) == nullptr) return false;
    absolute = folder;
    absolute += '/';
  }
  for (const char c : report_path) absolute += c == '\\' ? '/' : c;
  if (absolute.size() >= sizeof report_file) return false;
  std::memcpy(report_file, absolute.c_str(), absolute.size() + 1);
  describer = describe;

  // The unwinder's library is loaded on the first call, which must not be the one after a fault.
  void* warm[1];
  backtrace(warm, 1);

  stack_t stack{};
  stack.ss_sp = handler_stack;
  stack.ss_size = sizeof handler_stack;
  if (sigaltstack(&stack, nullptr) != 0) return false;
  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  for (const int number : fatal_signals) sigaddset(&action.sa_mask, number);
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  bool armed = true;
  for (const int number : fatal_signals) armed = sigaction(number, &action, nullptr) == 0 && armed;
  return armed;
}

}  // namespace platform
