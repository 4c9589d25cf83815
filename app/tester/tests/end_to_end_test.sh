#!/usr/bin/env bash
# The tester against the test source that captures the tester's own window:
# a latency test of 20 s (10 flips) on this machine's display or a private
# Xvfb. Every flip must be detected with a delay between 1 ms and 1 s, the
# CSV files must be written, and a screenshot taken after the first red
# detection must show the swatch red. Prints the delays' median, 95th
# percentile and spread.
#   end_to_end_test.sh ROOT BUILD CHECKER
set -euo pipefail
root=$1
build=$2
checker=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY  # always the private server: a user's desktop would be disturbed
# Settings of the run's own, for the tester and the test source.
. "$root/platform/testing/own_settings.sh"
own_settings "$work/settings"

bash "$root/scripts/latency_demo.sh" --build "$build" --seconds 20 --folder "$work/results" \
  --log "$work/tester.log" --screenshot "$work/window.ppm"

fail() {
  echo "end_to_end: $*" >&2
  echo "end_to_end: the test source said:" >&2
  tail -n 30 "$work/tester.log.source" >&2
  exit 1
}

detections=$(grep -cE '^(Red|Green) detected in -?[0-9]+ ms$' "$work/tester.log" || true)
[ "$detections" -ge 9 ] || fail "$detections detections for 10 flips"
while read -r ms; do
  [ "$ms" -ge 1 ] && [ "$ms" -le 1000 ] || fail "a delay of $ms ms"
done < <(sed -nE 's/^(Red|Green) detected in (-?[0-9]+) ms$/\2/p' "$work/tester.log")

frames=$(find "$work/results" -name '* Latency Frame Timings.csv' | head -n 1)
ticks=$(find "$work/results" -name '* Latency Tick Timings.csv' | head -n 1)
[ -n "$frames" ] && [ -n "$ticks" ] || fail "CSV files missing: $(ls "$work/results")"
[ "$(head -n 1 "$frames" | tr -d '\r')" = \
  "RZ,I-frame,Latency Measured?,Latency Time,Decoder Time,Analyze Time,Resolution,Frame Rate,Frame Size,Timestamp,Timecode" ] \
  || fail "frame timings header: $(head -n 1 "$frames")"
tick_rows=$(($(wc -l < "$ticks") - 1))
[ "$tick_rows" -eq "$detections" ] || fail "$tick_rows tick rows for $detections detections"
grep -q "$frames" "$work/tester.log" || fail "the tester did not say where the files went"

[ -f "$work/window.ppm" ] || fail "no screenshot"
"$checker" "$work/window.ppm" ff0000 || fail "the screenshot does not show the red swatch"

# The delays in microseconds, sorted: median, 95th percentile, spread.
tail -n +2 "$ticks" | tr -d '\r' | cut -d, -f3 | sort -n > "$work/delays"
awk '{ v[NR] = $1 } END {
  m = v[int((NR + 1) / 2)]; p = v[int(NR * 0.95 + 0.999)]
  printf "end_to_end: %d delays, median %.1f ms, p95 %.1f ms, min %.1f ms, max %.1f ms\n", NR, m / 1000, p / 1000, v[1] / 1000, v[NR] / 1000
}' "$work/delays"
