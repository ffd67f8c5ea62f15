// The Win32 backend's rows: the calls in the order each operation makes them.
#include <windows.h>

#include "planted.h"

namespace test_support {

// Opening: the file itself is opened for writing as a test (CreateFileW 0, CloseHandle 0), then
// the side file is created (CreateFileW 1, tried again under other names while access is
// denied). Committing: the flush, the close (CloseHandle 1), the move, and where the move is
// denied, the replacement.
const std::vector<t_planted_case> replacement_cases = {
    {"the file cannot be opened for writing", {{"CreateFileW", 0, 0}}, true},
    {"the side file cannot be created", {{"CreateFileW", 1, 0}}, true},
    {"the disk is full", {{"WriteFile", 0, 0}}, true},
    {"the content does not reach the disk", {{"FlushFileBuffers", 0, 0}}, true},
    {"closing the side file reports a lost write", {{"CloseHandle", 1, 0}}, true},
    {"the side file cannot take the file's place", {{"MoveFileExW", 0, 0}}, true},
    {"a move that is denied and a replacement that fails",
     {{"MoveFileExW", 0, ERROR_ACCESS_DENIED}, {"ReplaceFileW", 0, 0}}, true},
    {"a move that is denied gives way to the replacement", {{"MoveFileExW", 0, ERROR_ACCESS_DENIED}}, false},
};

const std::vector<t_planted_case> copy_cases = {
    {"the copy cannot be made", {{"CopyFileW", 0, 0}}, true},
};

const char* const load_call = "LoadLibraryExW";
const char* const remove_call = "DeleteFileW";

}  // namespace test_support
