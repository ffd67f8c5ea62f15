// A program driven as another program drives it through pipes: the test writes a line to its
// standard input and waits for the answer on its standard output before it writes the next one.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace test_support {

class t_coprocess {
public:
  // Starts program without arguments in folder, its standard error into error_file.
  t_coprocess(const std::string& program, const std::string& folder, const std::string& error_file);
  // A program still running is killed.
  ~t_coprocess();
  t_coprocess(const t_coprocess&) = delete;
  t_coprocess& operator=(const t_coprocess&) = delete;

  bool started() const;
  // False when the program no longer reads.
  bool write(const std::string& text);
  // Reads its output until what came after the text an earlier call found holds `wanted`; false
  // after the time-out or at the end of its output.
  bool shows(const std::string& wanted, std::chrono::milliseconds timeout);
  // Everything it wrote so far.
  const std::string& output() const { return output_; }
  // The end of its input.
  void close_input();
  // Its exit status once it has ended, or -1 when it still ran after the time-out (it is killed).
  int exit_status(std::chrono::milliseconds timeout);

  struct t_process;  // the platform's side

private:
  std::unique_ptr<t_process> process_;
  std::string output_;
  std::string::size_type checked_ = 0;
};

}  // namespace test_support
