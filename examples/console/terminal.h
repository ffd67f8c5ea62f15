// Where the console reads its commands and writes its answers: standard input and output, made
// usable first where the platform needs it.
#pragma once

#include <cstdio>

// Readies standard input and output for the console. True when standard input is a terminal
// that a person types at (the console then greets and prompts); false for piped input.
bool open_terminal();

// Waits until `in` has input again after a read found none ready (an input that another program
// made non-blocking), without using the processor while it waits. False where that cannot be
// waited for: the input then counts as ended.
bool wait_for_input(std::FILE* in);
