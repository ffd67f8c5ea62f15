// The POSIX backend's rows: the calls in the order each operation makes them.
#include <cerrno>

#include "planted.h"

namespace test_support {

// Opening: the file itself is opened for writing as a test (open 0, close 0), then the side file
// is created (open 1). Committing: fsync 0 and close 1 of the side file, the rename, then the
// folder opened (open 2) and flushed (fsync 1).
const std::vector<t_planted_case> replacement_cases = {
    {"the file cannot be opened for writing", {{"open", 0, EACCES}}, true},
    {"the side file cannot be created", {{"open", 1, 0}}, true},
    {"the disk is full", {{"pwrite", 0, 0}}, true},
    {"the content does not reach the disk", {{"fsync", 0, 0}}, true},
    {"closing the side file reports a lost write", {{"close", 1, 0}}, true},
    {"the side file cannot take the file's place", {{"rename", 0, 0}}, true},
    {"the folder cannot be opened to flush it", {{"open", 2, 0}}, false},
    {"the folder cannot be flushed", {{"fsync", 1, 0}}, false},
};

// The source opened (open 0), the copy created (open 1), read and written, the copy closed
// (close 0) before the source.
const std::vector<t_planted_case> copy_cases = {
    {"the source cannot be opened", {{"open", 0, 0}}, true},
    {"the copy cannot be created", {{"open", 1, 0}}, true},
    {"the source cannot be read or the disk is full", {{"sendfile", 0, 0}}, true},
    {"closing the copy reports a lost write", {{"close", 0, 0}}, true},
};

const char* const load_call = "dlopen";
const char* const remove_call = "unlink";

}  // namespace test_support
