// Starting a program on Windows with standard handles of the test's choosing.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

namespace test_support {

// A file that a started program inherits: read, or written from its start.
HANDLE open_inherited(const std::string& path, bool for_writing);

// Starts program with its parameters (after its quoted name) in folder, with the inheritable
// handles as its standard input, output and error. Its process handle, or null (GetLastError says
// why).
HANDLE start_with_handles(const std::string& program, const std::string& parameters, const std::string& folder,
                          HANDLE in, HANDLE out, HANDLE err);

// Waits for the process to end: its exit status, or -1 when it still ran after timeout_ms (it is
// killed then). The handle stays open.
int wait_for_process(HANDLE process, uint32_t timeout_ms);

}  // namespace test_support
