#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a bounded time from its committed corpus. New inputs go to a scratch folder, so
# the committed corpus stays as it is; a crash leaves its input in build/fuzz/artifacts/.
# Usage: scripts/fuzz.sh [seconds per target, default 60]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
root="$PWD"
build="$root/build/fuzz"
bash scripts/deps.sh native fuzz

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVEK_FUZZ=ON -DVEK_SANITIZE=ON \
  -DVEK_WARNINGS_AS_ERRORS=ON -DVEK_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j6 --target stream_fuzz cache_fuzz listing_fuzz

mkdir -p "$build/artifacts"
for target in stream cache listing; do
  corpus="$target"
  [ "$target" = listing ] && corpus=cache  # the cache lister reads the loader's files
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/vek-fuzz-$target.XXXXXX")"
  echo "fuzz.sh: $target for ${seconds}s from fuzz/corpus/$corpus" >&2
  # A single allocation above 64 MB is a finding: no input here can justify one.
  ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 \
    -malloc_limit_mb=64 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/artifacts/" \
    "$scratch" "$root/fuzz/corpus/$corpus" || { status=$?; rm -rf "$scratch"; exit $status; }
  rm -rf "$scratch"
done
