#!/usr/bin/env bash
# Builds the 32-bit Windows build (mingw-w64) and runs its test suite under Wine, in a Wine prefix
# of its own that is removed at the end. One wineserver serves the whole run.
# Usage: scripts/test-windows.sh [debug|release]   (default: debug; release: the archive's
# optimised build with its suite, in build/windows-release-test)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-debug}" in
  debug) preset=windows ;;
  release) preset=windows-release-test ;;
  *) echo "test-windows.sh: unknown build '$1' (debug or release)" >&2; exit 2 ;;
esac
bash scripts/deps.sh windows

export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vek-wine.XXXXXX")"
export WINEPREFIX
stop_wine() {
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
  rm -rf "$WINEPREFIX"
}
trap stop_wine EXIT

wineserver -p
# Set the prefix up once, before CTest's test discovery starts programs in parallel.
wineboot -i >/dev/null 2>&1

cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
# One wineserver serves every test program; past eight at a time the run gets no shorter (the
# engine tests take turns on the machine-wide semaphore name), so no more than that.
jobs="$(nproc)"
if [ "$jobs" -gt 8 ]; then jobs=8; fi
ctest --preset "$preset" -j "$jobs"
