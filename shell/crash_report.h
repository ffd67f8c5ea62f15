// The crash report: a fault in the engine or in a module writes "last_crash.txt" in the current
// folder and a copy on standard error, naming what the engine was handing to module code, and
// the process ends as the fault would have ended it. The fatal error report is another thing.
#pragma once

inline constexpr const char* crash_report_name = "last_crash.txt";

// Prepares the report for the rest of the process; a system that cannot have it runs without.
void arm_crash_report();
