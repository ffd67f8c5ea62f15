// The cache listing: lists a program cache file item by item and says whether it is well
// formed, reading it only through the format reader that the loader uses. It loads no module
// and takes no length from the file without checking it against the file's size.
#pragma once

#include <istream>
#include <ostream>
#include <string>

// Writes the listing of the file open in `in` to `out`; answers 0 when the file is well formed
// (every length inside the file, as many blocks as the count says, no byte left over), else 1.
int list_cache_file(std::istream& in, const std::string& name, std::ostream& out);
