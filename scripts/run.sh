#!/usr/bin/env bash
# Builds the engine core (release) and starts it from its build folder, on its default descriptor
# and module folder (bin/, where the build puts the console and the demo modules) unless a command
# line is given: the console, at the terminal it is started from.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh native
cmake --preset release >/dev/null
cmake --build --preset release
cd build/release && exec ./vek1 "$@"
