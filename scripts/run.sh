#!/usr/bin/env bash
# Builds the engine core (release) and starts it from its build folder, on its default descriptor
# and module folder (bin/, where the build puts the console and the demo modules) unless a command
# line is given: the console, at the terminal it is started from. Only the engine, its modules and
# its tool are built; the tests and benchmarks wait for the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh native
cmake --preset release >/dev/null
cmake --build --preset game
cd build/release && exec ./vek1 "$@"
