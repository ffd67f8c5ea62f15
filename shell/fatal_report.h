// The fatal error report: a numbered headline and hints for the user in "last_bug.txt", shown
// to the user, and the end of the process.
#pragma once

#include <cstdint>
#include <string>

#include "object/except.h"

// The bytes of "last_bug.txt" for an error code: the code in four digits, ":  Error:", then the
// code's headline and hints, every line ended by carriage return and line feed. A code outside
// 0 to 16 reports as 16.
std::string fatal_report_text(int32_t code);

// Writes the report of the error's code (its text is never shown), shows it without waiting and
// ends the process with status 1. A report that cannot be written is shown all the same; one that
// can be neither written nor shown is copied to standard error, so that the user is told.
[[noreturn]] void report_fatal_error(const errors::h_except& error);

// The report of an exception that is no engine error: the error "critical failure" of code 0.
// Also when there is no memory left to make that error.
[[noreturn]] void report_critical_failure() noexcept;
