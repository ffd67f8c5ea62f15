// The console's commands: each one a thin call of the object manager's service table, answering
// on the session's output in plain text, one item a line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "object/i_objman.h"

struct t_session {
  i_objman& core;        // the object manager, reached through the console's owner
  h_object* console;     // the console object itself: the sender of its requests
  std::FILE* out;        // where answers go
  bool at_once = true;   // each answer goes out when given; else they go out in batches
  bool quit = false;     // set by "quit"
};

// Writes one line of answer, every name in it escaped (object/escaped_text.h): a name cannot
// break the line or reach a terminal as a command.
void answer_line(t_session& session, const std::string& text);
// Writes the line "error: RESULT: what".
void answer_error(t_session& session, core::t_result result, const std::string& what);

// From a handler (catch): the error line for the exception in flight, "error: std::bad_alloc"
// and the like, or the command's result for a thrown t_result. Writes a line that needs no memory
// when the answer's own text finds none.
void answer_exception(t_session& session, const std::string* command) noexcept;

// Sends out the answers held back for a batch: before the console waits for input, and before
// control goes elsewhere for an unknown time.
void send_answers(t_session& session);

// Runs one command line: its first word names the command, and its last argument takes the rest
// of the line. Failures, also an exception that a module throws, are answered with one line
// "error: ..." and never leave here. An empty line and a comment ("#" first) do nothing.
void run_line(t_session& session, const std::string& line);
