#!/usr/bin/env bash
# Builds the 32-bit Windows build (mingw-w64) and runs its test suite under Wine, in a Wine prefix
# of its own that is removed at the end. One wineserver serves the whole run.
set -euo pipefail
cd "$(dirname "$0")/.."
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

cmake --preset windows >/dev/null
cmake --build --preset windows
# One wineserver serves every test program; past eight at a time the run gets no shorter (the
# engine tests take turns on the machine-wide semaphore name), so no more than that.
jobs="$(nproc)"
if [ "$jobs" -gt 8 ]; then jobs=8; fi
rm -f build/windows/junit.xml
ctest --preset windows -j "$jobs" --output-junit "$PWD/build/windows/junit.xml"
