#!/usr/bin/env bash
# Builds the engine core (release) and starts it on its default descriptor and module folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh native
cmake --preset release >/dev/null
cmake --build --preset release
exe=build/release/vek1
if [ ! -x "$exe" ]; then
  echo "run.sh: the engine executable is not part of this build yet; the object model and its tests are." >&2
  exit 0
fi
cd build/release && exec ./vek1 "$@"
