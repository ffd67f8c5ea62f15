// stream_path.h: engine paths for the standard library's file streams and std::filesystem, part
// of the platform's interface, kept apart so that <filesystem> reaches only the files that use it.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The path as the file streams and std::filesystem take it (on Windows the wide name, so that
// names in any language open); empty when it cannot name a file.
std::filesystem::path stream_path(const std::string& path);
// A path that std::filesystem made, as an engine string (UTF-8).
std::string from_stream_path(const std::filesystem::path& path);

}  // namespace platform
