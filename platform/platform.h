// platform.h: everything the engine asks of its operating system, declared once.
// posix/ and win32/ each implement all of it in whole files; the build picks one, callers never
// #ifdef. A failing call returns its failure value and, when the caller passes `error`, the
// platform's own text for the failure (dlerror, strerror, FormatMessage); nothing is printed.
// Paths keep the engine's backslash form; the POSIX backend turns backslashes into slashes only
// at the system call. Paths are UTF-8: the Windows backend calls the wide forms, reads a string
// that is not valid UTF-8 in the ANSI code page, refuses one it cannot name, and gives back
// what the system names (the current folder, a listing, the folder for temporary files) as UTF-8.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/crash_text.h"

namespace platform {

// ---- Waiting ------------------------------------------------------------------------------------

enum class t_wait_result { signalled, timed_out, failed };

// A time-out that never runs out.
inline constexpr uint32_t wait_forever = 0xFFFFFFFFu;

// The handles below are move-only: each owns its backend's state alone, and assigning over one
// or destroying it gives up what it held, as close (abandon) does. Each backend defines
// give_up(state) for each state: it gives up what the state holds and frees it.
struct t_give_up {
  template <class t_state>
  void operator()(t_state* state) const noexcept {
    give_up(state);
  }
};
template <class t_state>
using t_owned = std::unique_ptr<t_state, t_give_up>;

// ---- Named semaphore ----------------------------------------------------------------------------

// A counting semaphore that processes share by name. It exists while some live process holds a
// handle to it and vanishes with the last one, also when its holders died. Move-only; the
// destructor closes the handle without releasing.
class h_semaphore {
public:
  // Opens the semaphore of that name with all access rights; an empty handle when none exists.
  static h_semaphore open_existing(const std::string& name, std::string* error = nullptr);
  // Creates the semaphore with a count of `initial` (at most `maximum`, which must not be 0).
  // When it already exists, opens it with its count unchanged, and says so through `existed`:
  // which of the two happened is decided at once with the creation, so that of two processes
  // that create at the same moment exactly one is told it created.
  static h_semaphore create(const std::string& name, uint32_t initial, uint32_t maximum,
                            std::string* error = nullptr, bool* existed = nullptr);

  bool is_open() const noexcept;
  explicit operator bool() const noexcept { return is_open(); }

  // Takes one count, waiting at most `timeout_ms` (0: only a test) for it to become available.
  t_wait_result wait(uint32_t timeout_ms, std::string* error = nullptr);
  // Adds one count; fails and changes nothing when the count is already at its maximum.
  bool release(std::string* error = nullptr);
  void close() noexcept;

  struct t_state;  // backend-specific

private:
  t_owned<t_state> state;
};
void give_up(h_semaphore::t_state* state) noexcept;

// ---- Keyboard -----------------------------------------------------------------------------------

// True while the Escape key is down. On a terminal: an Escape byte is waiting to be read.
bool escape_down();

// ---- Dynamic libraries --------------------------------------------------------------------------

struct t_library_opaque;
using t_library = t_library_opaque*;  // null: no library

// `module_file`, when given, is the file that `path` is a copy of: from the load on (the library's
// static constructors included) until the unload, the crash report names the library by it,
// made absolute, instead of by the copy.
t_library load_library(const std::string& path, std::string* error = nullptr,
                       const std::string* module_file = nullptr);
// The address of an exported symbol (an undecorated C name), or null.
void* find_symbol(t_library library, const char* name, std::string* error = nullptr);
bool unload_library(t_library library, std::string* error = nullptr);

// Loads the library at path with its own dependencies looked for in dependency_folder (an engine
// path) as if the library lay there: for a module loaded from a copy, whose companion libraries
// lie beside the module's own file.
t_library load_library_from(const std::string& path, const std::string& dependency_folder,
                            std::string* error = nullptr, const std::string* module_file = nullptr);

// The file a loaded library was mapped from, as the system names it; empty when unknown.
std::string library_file(t_library library);

enum class t_data_symbol { absent, found, refused };
// Looks for an exported data object of at least `size` bytes defined in the library's own image,
// without the loader's lookup (which searches the library's dependencies too, and runs module
// code for a symbol resolved at run time). found: `address` is where it lies. refused: a symbol of
// that name exists but is not such an object (absolute, resolved by code, too small, not in
// the image, or defined by another library); `reason` says which.
t_data_symbol find_data_object(t_library library, const char* name, size_t size, const void*& address,
                               std::string& reason);

// ---- File attributes ----------------------------------------------------------------------------

inline constexpr uint32_t attr_read_only = 0x01;
inline constexpr uint32_t attr_directory = 0x10;
inline constexpr uint32_t attr_normal = 0x80;
inline constexpr uint32_t attr_invalid = 0xFFFFFFFFu;  // what a missing file answers

uint32_t file_attributes(const std::string& path, std::string* error = nullptr);
// Sets attr_normal or attr_read_only (other bits are the platform's own business).
bool set_file_attributes(const std::string& path, uint32_t attributes, std::string* error = nullptr);

// ---- Paths -------------------------------------------------------------------------------------

// An engine path (backslashes allowed) in the form that the standard library's file streams take.
std::string file_system_path(const std::string& path);
// (platform/stream_path.h: the same path for the standard library's file streams.)

// ---- Replacing a file durably -------------------------------------------------------------------

// The new content of a file, written beside it under a temporary name and put in its place only
// once complete and on the disk, so that an interrupted write never costs the file it replaces.
// The temporary file is created new, under a name that no file had (the file's own name when it
// leaves room, a unique part and ".saving"), so no file of the user's is opened or removed; one
// that a process left behind when it died stays as it is. A symbolic link is written through:
// the file it names is replaced, also when that file does not exist yet, and the link stays.
// Destroying it before commit removes the temporary file. Move-only.
class h_file_replacement {
public:
  // Starts the replacement of `path`: false when an existing `path` is not a regular file (a
  // folder, a device, a FIFO, a socket) or cannot be opened for writing, when the name holds a
  // NUL, or when the temporary file cannot be created. A read-only file that can be read, and
  // whose attribute its owner (this process) could lift, counts as writable: the new file gets
  // the old one's attributes, read-only included, and the old file's are never changed, so every
  // other name of it stays as it was. A replacement under way is abandoned first.
  bool open(const std::string& path, std::string* error = nullptr);
  bool is_open() const noexcept;
  // Writes all n bytes at `offset` of the new content, or fails.
  bool write_at(uint64_t offset, const void* data, size_t n, std::string* error = nullptr);
  // Flushes the new content to the disk, closes it and puts it in place of the file. On failure
  // the file is left as it was and the temporary file is removed.
  bool commit(std::string* error = nullptr);
  // Closes and removes the temporary file; the file is left as it was.
  void abandon() noexcept;

  struct t_state;  // backend-specific

private:
  t_owned<t_state> state;
};
void give_up(h_file_replacement::t_state* state) noexcept;

// ---- Directory listing --------------------------------------------------------------------------

struct t_entry {
  std::string name;           // as the file system stores it
  bool is_directory = false;  // a folder, after following links
  bool is_regular = false;    // a regular file, after following links; neither: a FIFO, a device,
                              // a socket or a link that leads nowhere
};

// A listing of the names in a folder that match a wildcard pattern ("bin\\*.dll", "bin/*.dll",
// or a bare pattern for the current directory). `*` and `?` match regardless of letter case.
// Move-only; the destructor closes the listing.
class h_listing {
public:
  // Starts the listing and gives its first entry; false when the folder cannot be read or nothing
  // matches. Starting again closes the previous listing first.
  bool first(const std::string& folder_and_pattern, t_entry& entry, std::string* error = nullptr);
  // The next entry; false at the end.
  bool next(t_entry& entry);
  void close() noexcept;

  struct t_state;  // backend-specific

private:
  t_owned<t_state> state;
};
void give_up(h_listing::t_state* state) noexcept;

// What tells a file or folder from every other one on the machine, after following links: two
// paths that lead to the same one give equal identities.
struct t_file_identity {
  uint64_t volume = 0;
  uint64_t index = 0;
  auto operator<=>(const t_file_identity&) const = default;
};

bool file_identity(const std::string& path, t_file_identity& identity, std::string* error = nullptr);

// True when path leads (after following links) to a regular file: false for a missing one, a
// folder, a FIFO or a device, which nobody should wait on to open.
bool is_regular_file(const std::string& path);

// The size of the regular file that path leads to, and when it was last written, in the finest
// ticks the system keeps (nanoseconds on POSIX, 100 ns on Windows); false for a missing file and
// for anything that is not a regular file.
bool regular_file_state(const std::string& path, uint64_t& size, int64_t& written, std::string* error = nullptr);

// ---- Private folders and copies -----------------------------------------------------------------

// This user's own folder for what the engine keeps while it runs (the single-instance semaphore's
// files, the module copies), in the system's form. POSIX: XDG_RUNTIME_DIR, else /tmp/vek1-<uid>,
// made with mode 0700 and refused when another user owns it or can write to it. Windows: the
// user's folder for temporary files.
bool user_folder(std::string& folder, std::string* error = nullptr);

// Makes the folder at path (a native path) so that only this user can use it from the moment it
// exists (POSIX: mode 0700 at creation). False when it exists already or cannot be made.
bool make_private_folder(const std::string& path, std::string* error = nullptr);
// Copies the regular file at `from` (an engine path) to the new file `to` (native), which must not
// exist. False, with the system's reason, when it cannot be copied whole; nothing is left at `to`.
bool copy_file(const std::string& from, const std::string& to, std::string* error = nullptr);
// Native paths, removed without allocating, where nothing may throw: a file, and a folder with
// everything in it (links are removed, never followed). False when something stayed.
bool remove_file(std::string_view path) noexcept;
bool remove_tree(std::string_view path) noexcept;
// A folder, only when it is empty.
bool remove_empty_folder(std::string_view path) noexcept;

// The mark that a running process uses a folder of its own: held until released or until the
// process ends, however it ends. Move-only.
class h_folder_mark {
public:
  // Marks the folder (native) as used by this process; false when it cannot.
  bool hold(const std::string& folder, std::string* error = nullptr);
  // Gives the mark up (the process no longer uses the folder); the mark's file stays.
  void release() noexcept;

  struct t_state;  // backend-specific

private:
  t_owned<t_state> state;
};
void give_up(h_folder_mark::t_state* state) noexcept;

// True for a real folder (not a link) of this user's whose mark no running process holds any more:
// a folder without a mark is never abandoned, since its maker may not have marked it yet.
bool folder_abandoned(const std::string& folder) noexcept;

// ---- Files that the engine writes ---------------------------------------------------------------

// Replaces the content of the file at path, creating it when missing, but only when it is (or
// becomes) a regular file: a FIFO, a device or a folder of that name gets nothing, and nothing
// waits for a reader. False when it was not written whole.
bool write_file(const std::string& path, const std::string& content, std::string* error = nullptr);

// ---- Planted failures, for tests ----------------------------------------------------------------

// The system calls whose failure the durable replacement, the library loader and the copies must
// survive go through a table of the backend's, one entry per call under the system's own name
// ("open", "fsync", "rename", "dlopen" on POSIX; "CreateFileW", "FlushFileBuffers", "MoveFileExW",
// "LoadLibraryExW" on Windows). fail_system_call makes the named call fail once `after` calls have
// gone through, and every time after that until restore_system_calls, with the system's error
// code `error` (0: the entry's own, an input/output error or a full disk). False for a name the
// table does not hold. Only while no other thread calls the platform.
bool fail_system_call(const std::string& name, uint32_t after = 0, uint32_t error = 0);
// How often the named call has failed since its failure was planted.
uint32_t system_call_failures(const std::string& name);
// Every entry back to the system's own call, no failure planted.
void restore_system_calls() noexcept;

// ---- The process --------------------------------------------------------------------------------

// Called once at the start: a closed standard stream is opened on the null device, so that no
// file the engine opens takes its place, and neither a reader that goes away nor a write past the
// file-size limit ends the process (POSIX: SIGPIPE and SIGXFSZ are ignored, so the write fails
// instead, and started programs get their default actions back). Nothing to do on Windows.
void protect_standard_streams() noexcept;

// True when standard error is a terminal that a person reads (on Windows: a console).
bool standard_error_is_terminal() noexcept;

// ---- Crash report -------------------------------------------------------------------------------

// From this call on, a fault (POSIX: SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT; Windows: a
// structured exception that nothing handles) writes a report to report_path, made absolute now:
// the signal or exception, the faulting address as module file plus offset, the lines that
// describe adds, and a backtrace with each frame's module. Only a regular file (or a missing
// one) is written. The same text goes to standard error, and the process ends as the fault would
// have ended it (POSIX: the signal's default action; Windows: the exception code as exit status).
// On Windows a minidump goes beside the report (".dmp" for ".txt") when the system's dbghelp
// offers one. Everything is prepared here: after the fault only async-signal-safe work is done.
// Call once, from the main thread; false when it could not be armed.
bool arm_crash_report(const std::string& report_path, t_crash_describer describe) noexcept;

// ---- Showing a document and launching programs --------------------------------------------------

// Shows a text document to the user and does not wait: the program named by VEK1_VIEWER, with the
// path as its one argument and no shell between; else Notepad on Windows; elsewhere xdg-open in a
// graphical session, else a copy on standard error of at most the size the file has when it is
// opened. Only a regular file, or a missing one (whose name the viewer is given all the same), is
// shown. False when none of them could be used.
bool show_document(const std::string& path, std::string* error = nullptr);

using t_process = void*;  // null: no process

inline constexpr uint32_t launch_keep_process = 1;  // hand the new process to the caller
inline constexpr uint32_t launch_no_console = 2;    // no console window (Windows only)

// Opens a document or starts a program, never through a command interpreter. `parameters` is one
// text split into arguments by the Windows command-line rules; `folder` is the working folder of
// the new process; a null `verb` is the default action ("open"). Returns the new process when
// `flags` has launch_keep_process set and a process was started, else null. A returned process
// belongs to the caller, which ends its ownership with close_process. On POSIX only the verb
// "open" is known, and the owner window, the show command and launch_no_console have no effect.
t_process launch(const std::string& file, uint32_t flags, const std::string* parameters,
                 void* owner_window, const std::string* folder, const std::string* verb,
                 int32_t show, std::string* error = nullptr);

// Waits for the process to end; on `signalled` its exit status goes to `exit_code` when given
// (on POSIX 128 plus the signal number for a process that a signal ended).
t_wait_result wait_process(t_process process, uint32_t timeout_ms, uint32_t* exit_code = nullptr,
                           std::string* error = nullptr);
// The system's id of the process; -1 for null.
int32_t process_id(t_process process) noexcept;
// Gives up the handle; a process still running goes on running. On POSIX it is reaped once it
// has ended, at a later launch or close, so that no zombie stays behind.
void close_process(t_process process) noexcept;

// Hands a kept process over, in the form object/process_handle.h describes, to code that has
// nothing of the engine but that header (a module): on Windows the process HANDLE itself;
// elsewhere a record that waits on the process and closes it through the functions above. The
// process is taken over; null stays null, and so does a process whose record cannot be made (it
// runs on, given up).
void* module_process(t_process process) noexcept;

}  // namespace platform
