// helper.cpp: the program that the platform tests start as a second process.
//   wait NAME            open the semaphore (write opened.out), wait for it in 500 ms slices (write
//                        waited.out after the first that ended empty); exit 0 once it is had
//   hold-die NAME        create the semaphore (count 1), write holding.out, die hard once it is gone
//   create NAME          create the semaphore; exit 0, or 4 when it is refused
//   escape SECONDS       print "ready", then poll the Escape key; exit 0 when down, 3 at the end
//   record ARGS...       write the arguments to record.out in the current directory
//   sleep-exit MS CODE   sleep, then exit with CODE
//   exit-when FILE CODE  exit with CODE once FILE exists (3 when it is not there within a minute)
//   FILE                 (one argument: started as a viewer) write FILE.seen, then FILE.done later
// Exit 2 when a semaphore cannot be had, 3 on time-out, 64 on a usage error.
#include "platform/platform.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#endif

namespace {

using namespace std::chrono;

// Renamed into place once complete: the tests wait for the file and then read it at once.
void write(const std::string& file, const std::string& content) {
  const std::string partial = file + ".part";
  std::ofstream(partial, std::ios::binary) << content;
  std::error_code failed;
  std::filesystem::rename(partial, file, failed);
}

[[noreturn]] void die_hard() {
#ifdef _WIN32
  TerminateProcess(GetCurrentProcess(), 9);
#else
  raise(SIGKILL);
#endif
  for (;;) {
  }
}

int wait_for_release(const std::string& name) {
  platform::h_semaphore semaphore = platform::h_semaphore::open_existing(name);
  if (!semaphore) return 2;
  write("opened.out", "");
  for (int slice = 0; slice < 120; ++slice) {
    if (semaphore.wait(500) == platform::t_wait_result::signalled) return 0;
    if (slice == 0) write("waited.out", "");
  }
  return 3;
}

int hold_and_die(const std::string& name) {
  platform::h_semaphore semaphore = platform::h_semaphore::create(name, 1, 1);
  if (!semaphore) return 2;
  write("holding.out", "");
  for (int i = 0; i < 2000 && std::filesystem::exists("holding.out"); ++i) std::this_thread::sleep_for(10ms);
  die_hard();
}

int create(const std::string& name) {
  std::string error;
  platform::h_semaphore semaphore = platform::h_semaphore::create(name, 0, 1, &error);
  std::printf("%s\n", semaphore ? "created" : error.c_str());
  return semaphore ? 0 : 4;
}

int poll_escape(int seconds) {
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = steady_clock::now() + std::chrono::seconds(seconds);
  do {
    if (platform::escape_down()) return 0;
    std::this_thread::sleep_for(20ms);
  } while (steady_clock::now() < end);
  return 3;
}

// The test says when this child ends: it makes the file.
int exit_when(const std::string& file, int code) {
  for (int i = 0; i < 12000; ++i) {
    if (std::filesystem::exists(file)) return code;
    std::this_thread::sleep_for(5ms);
  }
  return 3;
}

int record(int count, char** arguments) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    const std::string argument = arguments[i];
    text += std::to_string(argument.size()) + ":" + argument + "\n";
  }
  write("record.out", text);
  return 0;
}

int view(const char* program, const std::string& file) {
  write(file + ".seen", std::filesystem::path(program).filename().string() + "\n" + file);
  // A viewer outlives its starter: the pipes it inherited must not keep a reader of the starter's
  // output (CTest) waiting for the sleep.
  std::fclose(stdin);
  std::fclose(stdout);
  std::fclose(stderr);
  std::this_thread::sleep_for(2s);
  write(file + ".done", "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command == "wait" && argc == 3) return wait_for_release(argv[2]);
  if (command == "hold-die" && argc == 3) return hold_and_die(argv[2]);
  if (command == "create" && argc == 3) return create(argv[2]);
  if (command == "escape" && argc == 3) return poll_escape(std::stoi(argv[2]));
  if (command == "record") return record(argc - 2, argv + 2);
  if (command == "sleep-exit" && argc == 4) {
    std::this_thread::sleep_for(milliseconds(std::stoi(argv[2])));
    return std::stoi(argv[3]);
  }
  if (command == "exit-when" && argc == 4) return exit_when(argv[2], std::stoi(argv[3]));
  if (argc == 2) return view(argv[0], command);
  return 64;
}
