// The console's commands on modules: listing them and reloading them while the engine runs.
#pragma once

#include <string>
#include <vector>

#include "commands.h"

// modules: each module's name, its file, and "changed" when the file is not what was loaded.
void modules_command(t_session& session, const std::vector<std::string>& words);
// reload [--without-state] [MODULE]: the module named, or every module whose file changed; with
// --without-state, an object that cannot come over with its state is made again without it.
void reload_command(t_session& session, const std::vector<std::string>& words);
