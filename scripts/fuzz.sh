#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs them side by side, each for the same bounded time from its committed corpus. New inputs go to
# scratch folders, so the committed corpus stays as it is; a crash leaves its input in
# build/fuzz/artifacts/. Each target's output goes to build/fuzz/<target>.log, shown when it fails.
# Usage: scripts/fuzz.sh [seconds per target, default 60; 0 builds them and runs none]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
root="$PWD"
build="$root/build/fuzz"
bash scripts/deps.sh native fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_FUZZ=ON -DVEK_SANITIZE=ON \
  -DVEK_WARNINGS_AS_ERRORS=ON -DVEK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j6 --target stream_fuzz cache_fuzz listing_fuzz
[ "$seconds" -eq 0 ] && exit 0

mkdir -p "$build/artifacts"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vek-fuzz.XXXXXX")"
runs=()
stop() {
  for pid in "${runs[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

targets=(stream cache listing)
for target in "${targets[@]}"; do
  corpus="$target"
  [ "$target" = listing ] && corpus=cache  # the cache lister reads the loader's files
  mkdir "$scratch/$target"
  echo "fuzz.sh: $target for ${seconds}s from fuzz/corpus/$corpus" >&2
  # A single allocation above 64 MB is a finding: no input here can justify one.
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$scratch/$target" "$root/fuzz/corpus/$corpus" > "$build/$target.log" 2>&1 &
  runs+=("$!")
done
failed=0
for index in "${!runs[@]}"; do
  if ! wait "${runs[$index]}"; then
    echo "fuzz.sh: ${targets[$index]} failed; its output:" >&2
    cat "$build/${targets[$index]}.log" >&2
    failed=1
  fi
done
runs=()
for target in "${targets[@]}"; do tail -n 12 "$build/$target.log" >&2; done
exit "$failed"
