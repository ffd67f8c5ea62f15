// Cuts a command line into words: blanks separate them, double quotes keep blanks inside one.
#pragma once

#include <string>
#include <vector>

// Appends the words of line to words. Inside quotes, \" stands for a quote and \\ for a
// backslash; every other backslash is kept, so Windows paths need no doubling. False when a
// quote is left open (the words so far are appended all the same).
bool split_words(const std::string& line, std::vector<std::string>& words);
