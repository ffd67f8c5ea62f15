#!/usr/bin/env bash
# Builds the engine core and runs its test suite (native debug build).
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:-debug}"
bash scripts/deps.sh native
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# As many tests at a time as the machine has processors: a preset can only hold a fixed number, and
# an option given beside it wins over it. The report is what scripts/check-skips.sh reads.
rm -f "build/$preset/junit.xml"
ctest --preset "$preset" -j "$(nproc)" --output-junit "$PWD/build/$preset/junit.xml"
