// posix_common.h: helpers that the files of the POSIX backend share; not part of the interface.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace platform::posix {

// The engine's backslash path in the form the system calls take.
std::string native_path(const std::string& path);

// Stores the text of an errno value for a caller that asked for one.
void set_error(std::string* error, int code);
void set_error(std::string* error, const std::string& text);

// Starts `program` (a path, never looked up in PATH) with `arguments` (argv[0] included) and
// the optional working folder applied in the child. Returns 0 and the child, or an errno value.
int spawn(const std::string& program, const std::vector<std::string>& arguments,
          const std::string* folder, pid_t& child);

// Looks `name` up in PATH; empty when no executable of that name is found.
std::string find_in_path(const std::string& name);

// Reaps the child at once when it has ended, else at a later launch or close.
void reap_later(pid_t child) noexcept;
// Reaps the children given to reap_later that have ended since.
void reap_given_up() noexcept;

// Splits a Windows command-line text into arguments: blanks separate them, double quotes group,
// 2n backslashes before a quote give n and the quote counts, 2n+1 give n and a literal quote.
std::vector<std::string> split_launch_arguments(const std::string& text);

}  // namespace platform::posix
