// Starting a program as a user's script does: in a folder, its standard input read from a file
// and its standard output and error written to files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Runs program with its command line in folder, with standard input from input_file, standard output
// into output_file and standard error into error_file, and waits for it. Its exit status, or -1
// when it could not be started (error says why) or had not ended after timeout_ms (it is then
// killed).
// The command line reaches the program as a Windows program receives it: on Windows it follows
// the quoted program name as it stands; elsewhere it is the one argument (when not empty), which
// the engine reads back the same way.
int run_piped(const std::string& program, const std::string& command_line, const std::string& folder,
              const std::string& input_file, const std::string& output_file, const std::string& error_file,
              uint32_t timeout_ms, std::string* error = nullptr);

// The same for a program that reads several arguments, each one given as its own. On Windows they
// are joined by blanks into the command line: none may hold a blank or a quote.
int run_piped_words(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                    const std::string& input_file, const std::string& output_file, const std::string& error_file,
                    uint32_t timeout_ms, std::string* error = nullptr);
