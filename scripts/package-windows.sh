#!/usr/bin/env bash
# Builds the Windows archive: the 32-bit release build (mingw-w64) packed by cpack as a ZIP of the
# game folder and the module SDK, with the toolchain file it was built with. The build is the one
# that `scripts/test-windows.sh release` tests, so it makes the suite's programs too; none of them
# is packed. Prints the ZIP's path.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh windows
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release
(cd build/windows-release && cpack -B package >/dev/null)
ls build/windows-release/package/*.zip
