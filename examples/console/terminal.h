// Where the console reads its commands and writes its answers: standard input and output, made
// usable first where the platform needs it.
#pragma once

// Readies standard input and output for the console. True when standard input is a terminal
// that a person types at (the console then greets and prompts); false for piped input.
bool open_terminal();
