// The cache listing: lists a program cache file item by item and says whether it is well
// formed, reading its frame only through the format reader that the loader uses and each block's
// link block through the SDK's block reader. It loads no module and takes no length from the
// file without checking it against the file's size.
#pragma once

#include <istream>
#include <ostream>
#include <string>

// Writes the listing of the file open in `in` to `out`; answers 0 when the file is well formed
// (every length inside the file, as many blocks as the count says, no byte left over, every
// block a descriptor, the flag object_saved and a link block at its start), else 1.
int list_cache_file(std::istream& in, const std::string& name, std::ostream& out);

// Writes the saved program's objects, their groups and their links as Graphviz DOT text to `out`,
// drawn as the console's graph draws a group (a file does not keep which links are critical:
// every link is drawn plain). The answer is list_cache_file's; when it is 1, the listing's last
// line, which says where the file goes wrong, goes to `errors`, and the graph holds the blocks
// read up to there.
int graph_cache_file(std::istream& in, const std::string& name, std::ostream& out, std::ostream& errors);
