// The parts of a descriptor "interface:name,group list". None of them is trimmed.
#pragma once

#include <string>

namespace descriptor {

// The text before the first ":"; empty without ":".
std::string interface_of(const std::string& text);
// From after the first ":" up to the next ","; empty without ":".
std::string name_of(const std::string& text);
// Everything after the first ","; empty without ",".
std::string groups_of(const std::string& text);

}  // namespace descriptor
