#!/usr/bin/env bash
# The console's output into a pipe against the same into the null device: a script of COUNT
# "create" commands piped into the engine, its answers into `cat` (a pipe) or into /dev/null.
# Whole-process wall time of the engine, pinned to one CPU, RUNS runs of each in alternation;
# prints every run and the medians with their range.
#   bash bench/console_pipe.sh [BUILD_FOLDER [CPU [COUNT [RUNS [CONSOLE_MODULE]]]]]
# BUILD_FOLDER defaults to build/release (its vek1 and bin/), CPU to 6, COUNT to 100000, RUNS to
# 3; CONSOLE_MODULE, when given, replaces bin/console.dll (to time another build's console).
set -euo pipefail
build=${1:-build/release}
cpu=${2:-6}
count=${3:-100000}
runs=${4:-3}
module=${5:-}

game=$(mktemp -d)
trap 'rm -rf "$game"' EXIT
cp "$build/vek1" "$game/"
cp -r "$build/bin" "$game/bin"
if [ -n "$module" ]; then cp "$module" "$game/bin/console.dll"; fi
awk -v n="$count" 'BEGIN { for (i = 0; i < n; ++i) printf "create i_reactor:r%07d\n", i }' > "$game/script.txt"

cd "$game"
# The engine's own wall time in seconds; its answers go where the second argument says.
run_once() {
  local start end
  start=$(date +%s%N)
  if [ "$1" = pipe ]; then
    taskset -c "$cpu" ./vek1 < script.txt | cat > answers.txt
  else
    taskset -c "$cpu" ./vek1 < script.txt > /dev/null
  fi
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}

null_times=()
pipe_times=()
for ((r = 0; r < runs; ++r)); do
  null_times+=("$(run_once null)")
  pipe_times+=("$(run_once pipe)")
  answers=$(wc -l < answers.txt)
  [ "$answers" -eq "$count" ] || { echo "the pipe got $answers answers, not $count" >&2; exit 1; }
  echo "run $((r + 1)): /dev/null ${null_times[r]} s, pipe ${pipe_times[r]} s"
done

# "median (least to most)" of the numbers given.
summary() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratios=()
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
for ((r = 0; r < runs; ++r)); do ratios+=("$(ratio "${pipe_times[r]}" "${null_times[r]}")"); done
echo "/dev/null: $(summary "${null_times[@]}") s"
echo "pipe:      $(summary "${pipe_times[@]}") s"
echo "pipe / null, run by run: $(summary "${ratios[@]}"); of the medians: $(ratio "$(median "${pipe_times[@]}")" "$(median "${null_times[@]}")")"
