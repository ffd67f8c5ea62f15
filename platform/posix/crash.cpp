// crash.cpp: the crash report on POSIX, from a signal handler on an alternate stack (so that a
// stack overflow is reported too). After the fault it keeps to system calls that a handler may
// make: the images come from /proc/self/maps read at that moment (dl_iterate_phdr and dladdr take
// the loader's lock, which the fault may hold), the frames from the compiler's unwinder, which
// finds its tables without a lock on this system. Symbol names are not looked up: the modules
// export none but GetFactory, and the offsets are what addr2line takes.
//
// The fault may have wrecked the stack or the engine's memory, so the report is written in the
// order of what can be trusted: the signal and the faulting instruction first, then what the
// engine was doing, then the frames, each step written out before the next one starts. A step
// that faults is given up and the report goes on. The report goes to a file of its own beside
// the old one and takes its name only when whole: a report cut short leaves the previous one.
#include "../platform.h"
#include "../library_names.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

namespace platform {

namespace {

constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The faults that a step of the report may cause itself, and recover from.
constexpr int step_faults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t most_frames = 64;

char report_file[PATH_MAX];
char partial_file[PATH_MAX + 16];  // the report while it is written: report_file + ".partial"
constexpr char partial_suffix[] = ".partial";
t_crash_describer describer = nullptr;
std::atomic<bool> reporting{false};
// Large enough for the unwinder, and for the sanitizers' interceptors in their builds.
alignas(16) char handler_stack[128 * 1024];

t_crash_text text;
char file_text[2 * t_crash_text::capacity];  // the text with CR LF line ends

// ---- Steps that may fault ----------------------------------------------------------------------

// The thread that reports, and where a step of its that faults goes back to.
std::atomic<long> reporter{0};
sigjmp_buf recovery;
volatile sig_atomic_t recovering = 0;

long this_thread() noexcept { return syscall(SYS_gettid); }

void set_step_faults(int how) noexcept {
  sigset_t faults;
  sigemptyset(&faults);
  for (const int number : step_faults) sigaddset(&faults, number);
  pthread_sigmask(how, &faults, nullptr);
}

// Runs step(argument); false when it faulted, and was cut short where it did. Steps do not nest.
template <class t_argument>
bool survived(void (*step)(t_argument&), t_argument& argument) noexcept {
  if (sigsetjmp(recovery, 1) != 0) {  // the mask of the handler, with the faults blocked, is back
    recovering = 0;
    return false;
  }
  recovering = 1;
  // Blocked, a fault would end the process at once.
  set_step_faults(SIG_UNBLOCK);
  step(argument);
  set_step_faults(SIG_BLOCK);
  recovering = 0;
  return true;
}

// ---- Output ------------------------------------------------------------------------------------

void write_all(int fd, const char* data, size_t n) noexcept {
  while (n > 0) {
    const ssize_t done = write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    data += done;
    n -= static_cast<size_t>(done);
  }
}

// The text so far into the report file, with CR LF line ends as the engine's other text files,
// then to standard error as it is: the file first, which a standard error that blocks cannot
// keep from its lines.
void emit(int file) noexcept {
  if (file >= 0) write_all(file, file_text, text.with_crlf(file_text));
  write_all(STDERR_FILENO, text.data(), text.size());
  text.clear();
}

// The report's own new file, or none. A name that is there and is neither a regular file nor a
// link (a FIFO, a device, a folder) is left alone; a link is replaced, never written through.
int open_partial() noexcept {
  struct stat info;
  if (lstat(report_file, &info) == 0 && !S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return -1;
  unlink(partial_file);  // left by a report that was cut short
  return open(partial_file, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void put_in_place(int file) noexcept {
  if (file < 0) return;
  const bool written = fsync(file) == 0;
  close(file);
  if (!written || rename(partial_file, report_file) != 0) unlink(partial_file);
}

// ---- The mapped images -------------------------------------------------------------------------

// One executable mapping of a file.
struct t_image {
  uintptr_t start;
  uintptr_t stop;
  uint32_t file;  // index into files
};

// One mapped file: where it is loaded and what it is called.
struct t_file {
  uintptr_t load_address;  // what addresses in it are offsets from, as addr2line takes them
  uint32_t path;           // index into path_pool
  const char* name;        // the module file it stands for, when the engine named one
};

constexpr size_t most_images = 1024;
constexpr size_t most_files = 512;
t_image images[most_images];
size_t image_count = 0;
t_file files[most_files];
size_t file_count = 0;
char path_pool[64 * 1024];
size_t pool_size = 0;
char maps_chunk[4096];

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

void skip_blanks(const char*& at, const char* end) noexcept {
  while (at < end && *at == ' ') ++at;
}

// The load address of an image whose ELF header is mapped at `start`: its first loaded segment
// lies at that address, minus the segment's own address rounded down to the page.
struct t_header_read {
  uintptr_t start;
  uintptr_t stop;
  uintptr_t load_address;
};

void read_load_address(t_header_read& read) noexcept {
  const auto* header = reinterpret_cast<const ElfW(Ehdr)*>(read.start);
  if (read.stop - read.start < sizeof(ElfW(Ehdr)) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0) return;
  if (header->e_phentsize != sizeof(ElfW(Phdr)) ||
      header->e_phoff + size_t(header->e_phnum) * sizeof(ElfW(Phdr)) > read.stop - read.start)
    return;
  const auto* segments = reinterpret_cast<const ElfW(Phdr)*>(read.start + header->e_phoff);
  const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  for (size_t i = 0; i < header->e_phnum; ++i) {
    if (segments[i].p_type != PT_LOAD) continue;
    read.load_address = read.start - (static_cast<uintptr_t>(segments[i].p_vaddr) & ~(page - 1));
    return;
  }
}

bool same_path(uint32_t at, const char* path, size_t n) noexcept {
  return std::strncmp(path_pool + at, path, n) == 0 && path_pool[at + n] == '\0';
}

// One line: "start-end perms offset major:minor inode   path".
void add_maps_line(const char* at, const char* end) noexcept {
  const uintptr_t start = parse_hex(at, end);
  ++at;
  const uintptr_t stop = parse_hex(at, end);
  skip_blanks(at, end);
  const char* const perms = at;
  while (at < end && *at != ' ') ++at;
  const bool readable = at - perms >= 3 && perms[0] == 'r';
  const bool executable = at - perms >= 3 && perms[2] == 'x';
  skip_blanks(at, end);
  const uintptr_t offset = parse_hex(at, end);
  skip_blanks(at, end);
  const auto major_number = static_cast<unsigned>(parse_hex(at, end));
  ++at;
  const auto minor_number = static_cast<unsigned>(parse_hex(at, end));
  skip_blanks(at, end);
  uint64_t inode = 0;
  for (; at < end && *at >= '0' && *at <= '9'; ++at) inode = inode * 10 + uint64_t(*at - '0');
  skip_blanks(at, end);
  const size_t path_size = static_cast<size_t>(end - at);
  if (path_size == 0 || (*at != '/' && !(path_size == 6 && std::memcmp(at, "[vdso]", 6) == 0))) return;

  // Consecutive lines of one file are its segments; the first one (at offset 0) holds its header.
  const bool same_file = file_count > 0 && same_path(files[file_count - 1].path, at, path_size);
  if (!same_file || offset == 0) {
    if (!same_file) {
      if (file_count == most_files || pool_size + path_size + 1 > sizeof path_pool) return;
      std::memcpy(path_pool + pool_size, at, path_size);
      path_pool[pool_size + path_size] = '\0';
      files[file_count++] = {0, static_cast<uint32_t>(pool_size), library_names.find(makedev(major_number, minor_number), inode)};
      pool_size += path_size + 1;
    }
    t_header_read read{start, stop, start - offset};
    if (offset == 0 && readable) survived(read_load_address, read);
    files[file_count - 1].load_address = read.load_address;
  }
  if (executable && image_count < most_images)
    images[image_count++] = {start, stop, static_cast<uint32_t>(file_count - 1)};
}

// Reads only the engine's own buffer: of the images' memory only their headers, each read guarded.
void read_maps() noexcept {
  image_count = file_count = pool_size = 0;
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
      add_maps_line(line, newline);
    kept = static_cast<size_t>(end - line);
    if (kept == sizeof maps_chunk) kept = 0;  // a line longer than the chunk: dropped
    std::memmove(maps_chunk, line, kept);
  }
  close(fd);
}

// The executable mapping of a file that holds the address, or null.
const t_image* image_of(uintptr_t address) noexcept {
  for (size_t i = 0; i < image_count; ++i)
    if (address >= images[i].start && address < images[i].stop) return &images[i];
  return nullptr;
}

void add_place(uintptr_t address) noexcept {
  const t_image* const image = image_of(address);
  if (image == nullptr) {
    text.add_hex(address).add(" (in no mapped image)");
    return;
  }
  const t_file& file = files[image->file];
  text.add(file.name != nullptr ? file.name : path_pool + file.path).add("+").add_hex(address - file.load_address);
}

// ---- The frames --------------------------------------------------------------------------------

struct t_frames {
  uintptr_t fault;  // the faulting instruction, where the frames of interest begin
  uintptr_t addresses[most_frames];
  size_t count = 0;
  size_t first = 0;    // the faulting frame, once seen
  bool seen = false;   // the faulting frame has been reached
  bool outside = false;  // the last address lies in no image: the walk stopped there
};

_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* argument) {
  auto& frames = *static_cast<t_frames*>(argument);
  int before_instruction = 0;
  const auto address = static_cast<uintptr_t>(_Unwind_GetIPInfo(context, &before_instruction));
  // The frames of the handler and of the signal's return come first; unwound through the signal
  // frame, the faulting frame's address is the instruction's.
  if (!frames.seen && address == frames.fault) {
    frames.seen = true;
    frames.first = frames.count;
  }
  if (address == 0) return _URC_END_OF_STACK;  // below the outermost frame
  if (frames.count == most_frames) return _URC_END_OF_STACK;
  frames.addresses[frames.count++] = address;
  if (image_of(address) == nullptr) {
    frames.outside = true;
    return _URC_END_OF_STACK;
  }
  return _URC_NO_REASON;
}

void unwind(t_frames& frames) noexcept { _Unwind_Backtrace(on_frame, &frames); }

void add_frames(t_frames& frames) noexcept {
  text.add("Backtrace:\n");
  if (image_of(frames.fault) == nullptr) {
    // Nothing tells where the code that jumped there came from.
    text.add("  #0 ");
    add_place(frames.fault);
    text.add("\nBacktrace stops at #0: the address lies in no mapped image\n");
    return;
  }
  const bool whole = survived(unwind, frames);
  const size_t first = frames.seen ? frames.first : 0;
  for (size_t i = first; i < frames.count; ++i) {
    text.add("  #").add_decimal(static_cast<int64_t>(i - first)).add(" ");
    add_place(frames.addresses[i]);
    text.add("\n");
  }
  const auto last = static_cast<int64_t>(frames.count - first) - 1;
  if (last < 0) {
    text.add("Backtrace stops before #0: no frame could be read\n");
  } else if (!whole) {
    text.add("Backtrace stops after #").add_decimal(last).add(": the next frame could not be read\n");
  } else if (frames.outside) {
    text.add("Backtrace stops at #").add_decimal(last).add(": the address lies in no mapped image\n");
  } else if (frames.count == most_frames) {
    text.add("Backtrace stops at #").add_decimal(last).add(": no more frames are shown\n");
  } else {
    text.add("Backtrace ends at #").add_decimal(last).add(": the outermost frame\n");
  }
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

// A signal that a process sent (kill, raise, abort) touched no address: its sender is told.
bool was_sent(const siginfo_t& info) noexcept { return info.si_code <= 0; }

void add_header(int number, const siginfo_t& info) noexcept {
  text.add("vek1 crashed: signal ").add_decimal(number).add(", ").add(signal_name(number));
  if (!was_sent(info)) {
    text.add(", address ").add_hex(reinterpret_cast<uintptr_t>(info.si_addr));
  } else if (info.si_pid == getpid()) {
    text.add(", raised by the engine itself");
  } else {
    text.add(", sent by process ").add_decimal(info.si_pid).add(" (user ").add_decimal(info.si_uid).add(")");
  }
  text.add("\n");
}

void describe(t_crash_text& lines) noexcept { describer(lines); }

void report(int number, const siginfo_t& info, const void* context) noexcept {
  read_maps();
  const int file = open_partial();
  add_header(number, info);
  t_frames frames;
  frames.fault = faulting_instruction(context);
  text.add(was_sent(info) ? "Raised at: " : "Fault at: ");
  add_place(frames.fault);
  text.add("\n");
  emit(file);
  // What the engine knows, written by itself: its records may be damaged too.
  if (describer != nullptr && !survived(describe, text))
    text.add("(the rest of what the engine was doing could not be read)\n");
  emit(file);
  add_frames(frames);
  emit(file);
  put_in_place(file);
}

void on_fatal_signal(int number, siginfo_t* info, void* context) {
  // A step of the report that faults goes back to the report.
  if (recovering != 0 && reporter.load() == this_thread()) siglongjmp(recovery, 1);
  // A second thread that faults meanwhile waits for the end that the first one brings.
  if (reporting.exchange(true)) {
    for (;;) pause();
  }
  reporter.store(this_thread());
  const int saved_errno = errno;
  report(number, *info, context);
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
  // Built in place: arming must not fail for want of memory.
  size_t size = 0;
  if (report_path.empty() || report_path[0] != '/') {
    if (getcwd(report_file, sizeof report_file) == nullptr) return false;
    size = std::strlen(report_file);
    if (report_file[size - 1] != '/') report_file[size++] = '/';
  }
  if (size + report_path.size() >= sizeof report_file) return false;
  for (const char c : report_path) report_file[size++] = c == '\\' ? '/' : c;
  report_file[size] = '\0';
  std::memcpy(partial_file, report_file, size);
  std::memcpy(partial_file + size, partial_suffix, sizeof partial_suffix);
  describer = describe;

  // The unwinder finds its tables on the first call, which must not be the one after a fault.
  t_frames warm;
  warm.fault = 0;
  unwind(warm);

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
