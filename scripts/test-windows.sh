#!/usr/bin/env bash
# Builds the 32-bit Windows build (mingw-w64) and runs its test suite under Wine, in Wine prefixes
# of its own that are removed at the end: one for most tests, and beside it one for each slot of
# the tests that start an engine (semaphore names are machine-wide within one wineserver, so those
# tests share the prefixes out through CTest's resources). Each prefix keeps one wineserver for
# the whole run.
# Usage: scripts/test-windows.sh [debug|release]   (default: debug; release: the archive's
# optimised build, the one the archive is packed from, with its suite, in build/windows-release)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-debug}" in
  debug) preset=windows ;;
  release) preset=windows-release ;;
  *) echo "test-windows.sh: unknown build '$1' (debug or release)" >&2; exit 2 ;;
esac
bash scripts/deps.sh windows

export WINEDEBUG=-all WINEARCH=win32 WINEDLLOVERRIDES="mscoree,mshtml="
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vek-wine.XXXXXX")"
export WINEPREFIX
prefixes=()
stop_wine() {
  bash scripts/wine-forget-prefix.sh "$WINEPREFIX" "${prefixes[@]}"
}
trap stop_wine EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# The build and the prefix's set-up (several seconds of Wine's own) side by side. The prefix is
# set up once, before CTest's test discovery starts programs in parallel; its server then ends,
# so that the registry is on disk when the copies are made.
(wineboot -i >/dev/null 2>&1 && wineserver -w) &
setup=$!
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"
wait "$setup"

count="$(sed -n 's/^VEK_WINE_PREFIXES:STRING=//p' "build/$preset/CMakeCache.txt")"
for id in $(seq 1 "$count"); do
  cp -a "$WINEPREFIX" "$WINEPREFIX-$id"
  prefixes+=("$WINEPREFIX-$id")
done
# Each prefix's server and its services up before the first test: a service that a test program
# started would hold on to that program's output, and CTest would wait for it to the time limit.
for prefix in "$WINEPREFIX" "${prefixes[@]}"; do
  (WINEPREFIX="$prefix" wineserver -p && WINEPREFIX="$prefix" wineboot >/dev/null 2>&1) &
done
wait
rm -f "build/$preset/junit.xml"
ctest --preset "$preset" -j "$(nproc)" --output-junit "$PWD/build/$preset/junit.xml"
