// The parts of a descriptor "interface:name,group list". None of them is trimmed.
#pragma once

#include <string>

namespace descriptor {

// Each writes its part into out, replacing what out held; out must not be text itself.
// The text before the first ":"; empty without ":".
void interface_of(const std::string& text, std::string& out);
// From after the first ":" up to the next ","; empty without ":".
void name_of(const std::string& text, std::string& out);
// Everything after the first ","; empty without ",".
void groups_of(const std::string& text, std::string& out);

}  // namespace descriptor
