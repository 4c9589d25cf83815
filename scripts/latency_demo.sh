#!/usr/bin/env bash
# Runs one latency test on this machine: the tester shows its swatch, the
# test source captures the tester's window from the X server, compresses it
# and sends it back, and the tester measures the delay of every colour flip.
#
#   latency_demo.sh [--build DIR] [--seconds N] [--folder DIR] [--log FILE]
#                   [--screenshot FILE]
#
# --build    the build folder holding app/ and tools/ (default build/release)
# --seconds  length of the latency test (default 30: 15 flips)
# --folder   where the CSV files go (default results/)
# --log      keep the tester's output there as well (the source's in FILE.source)
# --screenshot  right after the first red detection, capture the tester's
#               window into FILE (PPM)
#
# The user's display is used when DISPLAY names one that answers; otherwise a
# private Xvfb server is started and stopped again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
seconds=30
folder=$root/results
log=
screenshot=
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --folder) folder=$2; shift 2 ;;
    --log) log=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    *) echo "latency_demo: unknown option $1" >&2; exit 2 ;;
  esac
done
tester=$build/app/Testing.ZAV.Latency
source_program=$build/tools/zav-test-source/zav-test-source
for program in "$tester" "$source_program"; do
  [ -x "$program" ] || { echo "latency_demo: $program is not built" >&2; exit 2; }
done
mkdir -p "$folder"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# A local display answers when its socket exists; anything else gets Xvfb.
display_usable() {
  case "${DISPLAY:-}" in
    :*) local n=${DISPLAY#:}; n=${n%%.*}; [ -S "/tmp/.X11-unix/X$n" ] ;;
    "") return 1 ;;
    *) return 0 ;;
  esac
}
if ! display_usable; then
  command -v Xvfb >/dev/null || { echo "latency_demo: no display and no Xvfb (run scripts/setup.sh)" >&2; exit 2; }
  # Xvfb picks a free display itself and tells its number, so that
  # servers started at the same time never take the same one.
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  pids+=($!)
  n=
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 < "$work/display")
    [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] && break
    sleep 0.1
  done
  [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] || { cat "$work/xvfb.log" >&2; echo "latency_demo: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$n"
  echo "latency_demo: no display given; running on Xvfb $DISPLAY"
fi

title="ZAV Latency Tester"
name="Latency demo $$"
"$source_program" --port 0 --name "$name" --fps 60 --capture "window:$title" > "$work/source.log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/source.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/source.log" >&2; echo "latency_demo: the test source did not start" >&2; exit 1; }
echo "latency_demo: test source \"$name\" on port $port, capturing the window \"$title\""

output=$work/tester.log
: > "$output"
"$tester" --source "$name" --source-address "127.0.0.1:$port" --run-latency-test "$seconds" --folder "$folder" \
  > >(tee "$output") 2>&1 &
tester_pid=$!
shot_taken=
while kill -0 "$tester_pid" 2>/dev/null; do
  if [ -n "$screenshot" ] && [ -z "$shot_taken" ] && grep -q "^Red detected in" "$output"; then
    "$source_program" --screenshot "window:$title" "$screenshot" || true
    shot_taken=1
  fi
  sleep 0.05
done
status=0
wait "$tester_pid" || status=$?
[ -z "$log" ] || { cp "$output" "$log"; cp "$work/source.log" "$log.source"; }
if [ "$status" -ne 0 ]; then
  echo "latency_demo: the tester failed (exit $status); the test source said:" >&2
  tail -n 20 "$work/source.log" >&2
fi
exit "$status"
