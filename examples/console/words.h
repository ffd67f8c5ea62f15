// Cuts a command line into words: blanks separate them, double quotes keep blanks inside one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Appends the words of line to words. Inside quotes, \" stands for a quote and \\ for a
// backslash; every other backslash is kept, so Windows paths need no doubling. The word that
// would be the limit-th takes the rest of the line: its blanks are kept, its quotes work as in any
// word, and only blanks at the end of the line are dropped. False when a quote is left open (the
// words so far are appended all the same).
bool split_words(const std::string& line, std::vector<std::string>& words, std::size_t limit = SIZE_MAX);
