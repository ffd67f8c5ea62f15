// t_coprocess on Windows: CreateProcess with two anonymous pipes as the standard handles.
#include "coprocess.h"

#include <thread>

#include <windows.h>

#include "started_win32.h"

namespace test_support {

// Holds the process handle and this side's two pipe ends, null for none. The constructor makes
// both pipes, lends the child's ends to the new process and closes them here whether or not the
// start worked. shows() peeks before it reads and collects text in output_; exit_status() closes
// the process handle after its one wait and answers from status from then on.
struct t_coprocess::t_process {
  HANDLE process = nullptr;
  HANDLE input = nullptr;   // its standard input, written here
  HANDLE output = nullptr;  // its standard output, read here
  int status = -1;
};

namespace {

// A pipe whose one end the child inherits; the other end stays here.
bool inherited_pipe(HANDLE& read_end, HANDLE& write_end, bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return false;
  // Both ends are created inheritable, so this side's is taken back; a child holding the write end
  // of its own input would never see it end.
  SetHandleInformation(child_reads ? write_end : read_end, HANDLE_FLAG_INHERIT, 0);
  return true;
}

void close_handle(HANDLE& handle) {
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  // Null afterwards, so that a second call does nothing, as when the destructor follows
  // close_input().
  handle = nullptr;
}

}  // namespace

t_coprocess::t_coprocess(const std::string& program, const std::string& folder, const std::string& error_file)
    : process_(std::make_unique<t_process>()) {
  HANDLE child_in = nullptr, child_out = nullptr;
  if (!inherited_pipe(child_in, process_->input, true)) return;
  if (!inherited_pipe(process_->output, child_out, false)) {
    close_handle(child_in);
    close_handle(process_->input);
    return;
  }
  HANDLE err = open_inherited(error_file, true);
  if (err != INVALID_HANDLE_VALUE) process_->process = start_with_handles(program, "", folder, child_in, child_out, err);
  if (process_->process == nullptr) {
    // After a failed start, write() then fails at once and shows() does not wait.
    close_handle(process_->input);
    close_handle(process_->output);
  }
  close_handle(child_in);
  // While this copy of the write end is open, PeekNamedPipe would not report that the program has
  // closed its output.
  close_handle(child_out);
  close_handle(err);
}

t_coprocess::~t_coprocess() {
  close_input();
  if (process_->process != nullptr && process_->status < 0) exit_status(std::chrono::milliseconds(0));
  close_handle(process_->output);
}

bool t_coprocess::started() const { return process_->process != nullptr; }

bool t_coprocess::write(const std::string& text) {
  if (process_->input == nullptr) return false;
  DWORD wrote = 0;
  return WriteFile(process_->input, text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) &&
         wrote == text.size();
}

bool t_coprocess::shows(const std::string& wanted, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (output_.find(wanted, checked_) == std::string::npos) {
    if (process_->output == nullptr || std::chrono::steady_clock::now() > deadline) return false;
    // Looked at first, so that the read never waits past the time-out.
    DWORD ready = 0;
    if (!PeekNamedPipe(process_->output, nullptr, 0, nullptr, &ready, nullptr)) return false;  // it has closed it
    if (ready == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    char buffer[4096];
    DWORD got = 0;
    // Reads no more than is there or fits: of 10000 bytes ready, 4096 now and the rest in later
    // rounds.
    if (!ReadFile(process_->output, buffer, ready < sizeof buffer ? ready : sizeof buffer, &got, nullptr)) return false;
    output_.append(buffer, got);
  }
  // A match at 5 for two characters moves the next search to 7, so one answer is not counted
  // twice.
  checked_ = output_.find(wanted, checked_) + wanted.size();
  return true;
}

void t_coprocess::close_input() { close_handle(process_->input); }

int t_coprocess::exit_status(std::chrono::milliseconds timeout) {
  if (process_->process != nullptr && process_->status < 0) {
    process_->status = wait_for_process(process_->process, static_cast<uint32_t>(timeout.count()));
    close_handle(process_->process);
  }
  return process_->status;
}

}  // namespace test_support
