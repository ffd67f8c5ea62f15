#!/usr/bin/env bash
# Fails when a test of a suite skipped without leave: reads the JUnit report that the suite's CTest
# run wrote (build/<preset>/junit.xml) and lets a skip pass only when scripts/allowed-skips.txt
# lists the test for that suite with the reason its skip message gives.
# Usage: scripts/check-skips.sh PRESET
set -euo pipefail
cd "$(dirname "$0")/.."
preset="${1:?usage: scripts/check-skips.sh PRESET}"
report="build/$preset/junit.xml"
allowed="scripts/allowed-skips.txt"
[ -f "$report" ] || { echo "check-skips.sh: no test report $report" >&2; exit 1; }

# One line per test that did not run: its name, a tab, and its output on one line.
skipped="$(awk '
  /<testcase / {
    inside = index($0, "status=\"notrun\"") > 0
    match($0, /name="[^"]*"/)
    name = substr($0, RSTART + 6, RLENGTH - 7)
    text = ""
    next
  }
  inside && /<\/testcase>/ { print name "\t" text; inside = 0; next }
  inside { text = text " " $0 }
' "$report" | sed -e 's/&lt;/</g' -e 's/&gt;/>/g' -e 's/&quot;/"/g' -e "s/&apos;/'/g" -e 's/&amp;/\&/g')"

status=0
while IFS=$'\t' read -r name text; do
  [ -n "$name" ] || continue
  leave=""
  while IFS='|' read -r suite pattern reason; do
    suite="$(echo "$suite" | xargs)"; pattern="$(echo "$pattern" | xargs)"; reason="$(echo "$reason" | sed -e 's/^ *//' -e 's/ *$//')"
    [ -n "$pattern" ] || continue
    # shellcheck disable=SC2053  # the patterns are meant as patterns
    if [[ "$preset" == $suite && "$name" == $pattern && "$text" == *"$reason"* ]]; then leave="$reason"; break; fi
  done < <(grep -v '^[[:space:]]*#' "$allowed")
  if [ -n "$leave" ]; then
    echo "check-skips.sh: $preset: $name skipped: $leave"
  else
    echo "check-skips.sh: $preset: $name skipped without leave:$text" >&2
    status=1
  fi
done <<< "$skipped"
exit $status
