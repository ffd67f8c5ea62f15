// The console's commands on modules: listing them and reloading them while the engine runs.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

// modules: each module's name, its file, and "changed" when the file is not what was loaded.
void modules_command(t_session& session, const std::vector<std::string>& words);
// reload [MODULE]: the module named, or every module whose file changed.
void reload_command(t_session& session, const std::vector<std::string>& words);
