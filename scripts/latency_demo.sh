#!/usr/bin/env bash
# Runs one latency test on this machine: the tester shows its swatch, the
# test source captures the tester's window from the X server, compresses it
# and sends it back, and the tester measures the delay of every colour flip.
#
# The user's display is used when DISPLAY names one that answers; otherwise a
# private Xvfb server is started and stopped again. Relative paths in the
# options are taken from the folder the command was run from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  cat <<'USAGE'
Usage: latency_demo.sh [--build DIR] [--seconds N] [--folder DIR] [--log FILE]
                       [--screenshot FILE] [--check] [--help]
  --build DIR        the build folder holding app/ and tools/ (default build/release)
  --seconds N        length of the latency test, 3 to 86400 (default 30); a flip
                     every 2 s from the 2nd second on, the test ending just before
                     the flip due at its end: (N - 1) / 2 flips, 14 in 30 s
  --folder DIR       where the CSV files go (default results/ in the project)
  --log FILE         keep the tester's output there as well (the source's in FILE.source)
  --screenshot FILE  right after the first red detection, capture the tester's
                     window into FILE (PPM)
  --check            only check the options, and end
  --help             this text
Relative paths are taken from the folder the command is run from.
USAGE
}
usage_error() {
  echo "latency_demo: $1" >&2
  usage | head -n 2 >&2
  echo "(--help says what each option does)" >&2
  exit 2
}
# A value that is refused for what it is: its one line says what would do.
refuse() {
  echo "latency_demo: $1" >&2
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
# The first flip comes 2 s into the test and the test ends just before its
# length is out: a test shorter than 3 s holds no flip.
shortest=3
case "$seconds" in
  ''|*[!0-9]*) refuse "--seconds takes a whole number of seconds, $shortest to 86400" ;;
esac
seconds=${seconds#"${seconds%%[!0]*}"}  # no leading zeros: 010 is ten
seconds=${seconds:-0}
[ "${#seconds}" -le 5 ] || refuse "--seconds takes $shortest to 86400 seconds"
if [ "$seconds" -ge 1 ] && [ "$seconds" -lt "$shortest" ]; then
  refuse "--seconds $seconds can measure no flip: the swatch first flips 2 s into the test, so the shortest test is $shortest s"
fi
[ "$seconds" -ge "$shortest" ] && [ "$seconds" -le 86400 ] || refuse "--seconds takes $shortest to 86400 seconds"
[ -z "$check_only" ] || exit 0

# Absolute from here on: the programs below print and use them as they are.
absolute() { realpath -ms -- "$1"; }
build=$(absolute "$build")
folder=$(absolute "$folder")
[ -z "$log" ] || log=$(absolute "$log")
[ -z "$screenshot" ] || screenshot=$(absolute "$screenshot")
for file in "$log" "$screenshot"; do
  [ -z "$file" ] || mkdir -p -- "$(dirname -- "$file")" ||
    { echo "latency_demo: the folder of $file cannot be made" >&2; exit 2; }
done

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
if [ "$status" -ne 0 ]; then
  echo "latency_demo: the tester failed (exit $status):" >&2
fi
cat "$errors" >&2
if [ -n "$source_status" ]; then
  echo "latency_demo: the test source ended during the run (exit $source_status); it said:" >&2
  tail -n 20 "$work/source.log" >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ -n "$log" ]; then
  if cat "$output" "$errors" > "$log" && cp "$work/source.log" "$log.source"; then
    echo "latency_demo: the tester's output is kept in $log, the test source's in $log.source"
  else
    echo "latency_demo: the output could not be kept in $log" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
