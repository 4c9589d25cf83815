#!/usr/bin/env bash
# Runs one latency test on this machine: the tester shows its swatch, the
# test source captures the tester's window from the X server, compresses it
# and sends it back, and the tester measures the delay of every colour flip.
#
# The user's display is used when DISPLAY names one that answers; otherwise a
# private Xvfb server is started and stopped again.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
Usage: latency_demo.sh [--build DIR] [--seconds N] [--folder DIR] [--log FILE]
                       [--screenshot FILE] [--check] [--help]
  --build DIR        the build folder holding app/ and tools/ (default build/release)
  --seconds N        length of the latency test, 1 to 86400 (default 30); a flip
                     every 2 s from the 2nd second on, the test ending just before
                     the flip due at its end: (N - 1) / 2 flips, 14 in 30 s
  --folder DIR       where the CSV files go (default results/)
  --log FILE         keep the tester's output there as well (the source's in FILE.source)
  --screenshot FILE  right after the first red detection, capture the tester's
                     window into FILE (PPM)
  --check            only check the options, and end
  --help             this text
USAGE
}
usage_error() {
  echo "latency_demo: $1" >&2
  usage | head -n 2 >&2
  echo "(--help says what each option does)" >&2
  exit 2
}

build=$root/build/release
seconds=30
folder=$root/results
log=
screenshot=
check_only=
while [ $# -gt 0 ]; do
  case "$1" in
    --help|-h) usage; exit 0 ;;
    --check) check_only=1; shift; continue ;;
    --build|--seconds|--folder|--log|--screenshot)
      [ $# -ge 2 ] && [ -n "$2" ] || usage_error "$1 needs a value" ;;
    *) usage_error "unknown option $1" ;;
  esac
  case "$1" in
    --build) build=$2 ;;
    --seconds) seconds=$2 ;;
    --folder) folder=$2 ;;
    --log) log=$2 ;;
    --screenshot) screenshot=$2 ;;
  esac
  shift 2
done
case "$seconds" in
  ''|*[!0-9]*) usage_error "--seconds takes a whole number of seconds, 1 to 86400" ;;
esac
[ "$seconds" -ge 1 ] && [ "$seconds" -le 86400 ] || usage_error "--seconds takes 1 to 86400 seconds"
[ -z "$check_only" ] || exit 0

tester=$build/app/Testing.ZAV.Latency
source_program=$build/tools/zav-test-source/zav-test-source
for program in "$tester" "$source_program"; do
  [ -x "$program" ] || { echo "latency_demo: $program is not built" >&2; exit 2; }
done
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
source_pid=$!
pids+=($source_pid)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/source.log" | head -n 1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { cat "$work/source.log" >&2; echo "latency_demo: the test source did not start" >&2; exit 1; }
echo "latency_demo: test source \"$name\" on port $port, capturing the window \"$title\""

output=$work/tester.log
errors=$work/tester.errors
: > "$output"
# The tester makes the folder itself, and refuses at once one that cannot
# take the files. Its messages go to errors, to be shown after the run.
"$tester" --source "$name" --source-address "127.0.0.1:$port" --run-latency-test "$seconds" --folder "$folder" \
  > >(tee "$output") 2> "$errors" &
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
# The test source runs until it is stopped: one that has ended has failed.
source_status=
if ! kill -0 "$source_pid" 2>/dev/null; then
  source_status=0
  wait "$source_pid" || source_status=$?
fi
[ -z "$log" ] || { cat "$output" "$errors" > "$log"; cp "$work/source.log" "$log.source"; }
if [ "$status" -ne 0 ]; then
  echo "latency_demo: the tester failed (exit $status):" >&2
fi
cat "$errors" >&2
if [ -n "$source_status" ]; then
  echo "latency_demo: the test source ended during the run (exit $source_status); it said:" >&2
  tail -n 20 "$work/source.log" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
