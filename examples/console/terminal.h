// Where the console reads its commands and writes its answers: standard input and output, made
// usable first where the platform needs it.
#pragma once

#include <cstddef>
#include <cstdio>

// Readies standard input and output for the console. True when standard input is a terminal
// that a person types at (the console then greets and prompts); false for piped input.
bool open_terminal();

// Reads up to `size` bytes of `in` as they come, from its descriptor and past its buffer: the
// count, 0 at the end of input, or -1 with errno set.
long read_input(std::FILE* in, char* buffer, std::size_t size);

// Waits until `in` has input again after a read found none ready (an input that another program
// made non-blocking), without using the processor while it waits. False where that cannot be
// waited for: the input then counts as ended.
bool wait_for_input(std::FILE* in);
