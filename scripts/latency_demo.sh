#!/usr/bin/env bash
# Runs one latency test on this machine: the tester shows its swatch, the
# test source captures the tester's window from the X server, compresses it
# and sends it back, and the tester measures the delay of every colour flip.
# The source listens on 127.0.0.1 alone and is not announced, and the tester,
# given the source's address, looks for no sources, so nothing of the demo
# listens or sends beyond the loopback.
#
# The user's display is used when DISPLAY names one that answers; otherwise a
# private Xvfb server is started and stopped again. Relative paths in the
# options are taken from the folder the command was run from.
#
# Ctrl-C (SIGINT) or SIGTERM stops the test early: the tester saves what it
# measured and says where, then the source and Xvfb are stopped. The three
# programs run in sessions of their own, so that a terminal's Ctrl-C reaches
# this script alone, which hands it on to the tester and waits for it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# scripts/run.sh runs this script under its own name, so that the help and
# the messages name the command the user typed.
command_name=${ZAV_DEMO_COMMAND:-bash $0}
unset ZAV_DEMO_COMMAND
me=$(basename -- "${command_name##* }")
from_run=
[ "$me" = run.sh ] && from_run=1

usage() {
  local pad=${command_name//?/ }
  echo "Usage: $command_name [--build DIR] [--seconds N] [--folder DIR] [--log FILE]"
  echo "       $pad [--screenshot FILE] [--check] [--help]"
  if [ -n "$from_run" ]; then
    cat <<'USAGE'
Sets up what is missing (apt-get), builds the latency tester and the test source
into the build folder, then runs one latency test: the test source captures the
tester's window and sends it back over 127.0.0.1, and the tester times each flip.
  --build DIR        the build folder, built first (default build/release)
USAGE
  else
    cat <<'USAGE'
Runs one latency test from a finished build (scripts/run.sh sets up and builds
first): the test source captures the tester's window and sends it back over
127.0.0.1, and the tester times each flip.
  --build DIR        the build folder holding app/ and tools/ (default build/release)
USAGE
  fi
  cat <<'USAGE'
  --seconds N        length of the latency test, 3 to 86400 (default 30); a flip
                     every 2 s from the 2nd second on, the test ending just before
                     the flip due at its end: (N - 1) / 2 flips, 14 in 30 s
  --folder DIR       where the CSV files go (default results/ in the project)
  --log FILE         keep the tester's output there as well (the source's in FILE.source)
  --screenshot FILE  right after the first red detection, capture the tester's
                     window into FILE (PPM)
  --check            only check the options, and end (nothing is set up, built, made
                     or run); the paths are checked as the run will use them
  --help             this text
Relative paths are taken from the folder the command is run from.
Ctrl-C stops the test early: what it measured is saved and the files are named;
the exit code is then 130 (143 for SIGTERM). A second Ctrl-C stops at once.
USAGE
}
usage_error() {
  echo "$me: $1" >&2
  usage | head -n 2 >&2 || true  # head leaves the rest unread
  echo "(--help says what each option does)" >&2
  exit 2
}
# A value that is refused for what it is: its one line says what would do.
refuse() {
  echo "$me: $1" >&2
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

# Absolute from here on: the programs below print and use them as they are.
absolute() { realpath -ms -- "$1"; }
folder=$(absolute "$folder")
build=$(absolute "$build")
[ -z "$log" ] || log=$(absolute "$log")
[ -z "$screenshot" ] || screenshot=$(absolute "$screenshot")
tester=$build/app/Testing.ZAV.Latency
source_program=$build/tools/zav-test-source/zav-test-source

# The paths as the run will use them, checked before anything is set up,
# built or started, and without making anything. The reasons are the
# system's, worded as the tester words them.
system_reason() { sed -n '$s/.*: //p' <<< "$1"; }
# A folder that is made when missing and written in, named WHAT in the
# messages (the CSV folder as the tester takes it, the folder of the log or
# the screenshot, a build folder that run.sh builds into): a missing one
# must be one that can be made (its nearest existing parent a folder that
# takes a new folder), one that exists must take a file.
path_check() {
  local what=$1 path=${2%/}/ prefix= parent=/ part probe parts
  IFS=/ read -ra parts <<< "${path#/}"
  for part in "${parts[@]}"; do
    prefix+=/$part
    if [ -e "$prefix" ] || [ -L "$prefix" ]; then
      parent=$prefix
      continue
    fi
    [ -d "$parent" ] || refuse "$what $path cannot be made: $prefix: Not a directory"
    probe=$(LC_ALL=C mktemp -d -p "$parent" .zav-folder-check-XXXXXX 2>&1) ||
      refuse "$what $path cannot be made: $prefix: $(system_reason "$probe")"
    rmdir -- "$probe"
    return 0
  done
  [ -d "$parent" ] || refuse "$what $path cannot be used: Not a directory"
  probe=$(LC_ALL=C mktemp -p "$parent" .zav-write-check-XXXXXX 2>&1) ||
    refuse "$what $path cannot be written: $(system_reason "$probe")"
  rm -f -- "$probe"
}
# A file written in place after a mkdir -p of its folder, named WHAT: its
# folder as above, and an existing file or folder must open for writing (a
# folder never does). It is opened to append, which changes nothing in it;
# a pipe or a device is left alone, as opening one could block.
file_check() {
  local probe
  path_check "the $1's folder" "$(dirname -- "$2")"
  [ -f "$2" ] || [ -d "$2" ] || return 0
  probe=$( { LC_ALL=C; : >> "$2"; } 2>&1 ) || refuse "the $1 $2 cannot be written: $(system_reason "$probe")"
}
# The programs the test runs, read from the build folder.
programs_check() {
  local program
  for program in "$tester" "$source_program"; do
    [ -x "$program" ] || refuse "$program is not built"
  done
}
path_check "the folder" "$folder"
if [ -n "$log" ]; then
  file_check log "$log"
  file_check log "$log.source"
fi
[ -z "$screenshot" ] || file_check screenshot "$screenshot"
# run.sh builds into the build folder after this check (cmake writes in it
# even when all is built); on its own this script only reads the programs.
if [ -n "$from_run" ]; then
  path_check "the build folder" "$build"
else
  programs_check
fi
[ -z "$check_only" ] || exit 0

for file in "$log" "$screenshot"; do
  [ -z "$file" ] || mkdir -p -- "$(dirname -- "$file")" ||
    { echo "$me: the folder of $file cannot be made" >&2; exit 2; }
done
[ -z "$from_run" ] || programs_check  # built by run.sh by now
work=$(mktemp -d)
pids=()
stop_helpers() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
tee_pid=
cleanup() {
  stop_helpers
  [ -z "$tee_pid" ] || kill -KILL "$tee_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Until the tester runs a signal ends the demo at once; while it runs the
# signal is handed on and the tester ends the test itself; after it has
# ended the demo only finishes its report.
tester_pid=
tester_done=
interrupted=
on_signal() {
  [ "$BASHPID" = "$$" ] || return 0  # a subshell's copy of the trap: the script's own one acts
  interrupted=$1
  if [ -n "$tester_done" ]; then
    return
  elif [ -n "$tester_pid" ]; then
    kill -s "$1" "$tester_pid" 2>/dev/null || true
  else
    echo "$me: stopped by SIG$1 before the test started: nothing was measured" >&2
    [ "$1" = INT ] && exit 130
    exit 143
  fi
}
trap 'on_signal INT' INT
trap 'on_signal TERM' TERM
# A sleep cut short by Ctrl-C is no failure of the script.
pause() { sleep "$1" || true; }

# A local display answers when its socket exists; anything else gets Xvfb.
display_usable() {
  case "${DISPLAY:-}" in
    :*) local n=${DISPLAY#:}; n=${n%%.*}; [ -S "/tmp/.X11-unix/X$n" ] ;;
    "") return 1 ;;
    *) return 0 ;;
  esac
}
if ! display_usable; then
  command -v Xvfb >/dev/null || { echo "$me: no display and no Xvfb (run scripts/setup.sh)" >&2; exit 2; }
  # Xvfb picks a free display itself and tells its number, so that
  # servers started at the same time never take the same one. The files
  # the helpers write are made first: the shell opens them in the child,
  # which may not have run yet when the loops below first read them.
  : > "$work/display"
  setsid Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset 3> "$work/display" > "$work/xvfb.log" 2>&1 &
  pids+=($!)
  n=
  for _ in $(seq 100); do
    n=$(tr -dc 0-9 < "$work/display")
    [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] && break
    pause 0.1
  done
  [ -n "$n" ] && [ -S "/tmp/.X11-unix/X$n" ] || { cat "$work/xvfb.log" >&2; echo "$me: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$n"
  echo "$me: no display given; running on Xvfb $DISPLAY"
fi

title="ZAV Latency Tester"
name="Latency demo $$"
# On the loopback and not announced: the tester is told the address.
: > "$work/source.log"
setsid "$source_program" --port 0 --bind 127.0.0.1 --no-mdns --name "$name" --fps 60 --capture "window:$title" \
  > "$work/source.log" 2>&1 &
source_pid=$!
pids+=($source_pid)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/source.log" | head -n 1)
  [ -n "$port" ] && break
  pause 0.1
done
[ -n "$port" ] || { cat "$work/source.log" >&2; echo "$me: the test source did not start" >&2; exit 1; }
echo "$me: test source \"$name\" on 127.0.0.1:$port, capturing the window \"$title\""

output=$work/tester.log
errors=$work/tester.errors
: > "$output"
# The tester makes the folder itself, and refuses at once one that cannot
# take the files. Its messages go to errors, to be shown after the run; its
# output is shown as it comes, by a tee that outlives a Ctrl-C so that the
# tester's last lines still reach the terminal, and that is waited for before
# the output is kept or reported on. SIGINT at its default, not ignored as for
# a background job: one handed on before the tester has set up its own
# handling still ends it.
mkfifo "$work/tester.out"
(trap '' INT TERM; exec tee "$output" < "$work/tester.out") &
tee_pid=$!
env --default-signal=INT setsid "$tester" --source "$name" --source-address "127.0.0.1:$port" --run-latency-test "$seconds" \
  --folder "$folder" > "$work/tester.out" 2> "$errors" &
tester_pid=$!
shot_taken=
while kill -0 "$tester_pid" 2>/dev/null; do
  if [ -n "$screenshot" ] && [ -z "$shot_taken" ] && [ -z "$interrupted" ] && grep -q "^Red detected in" "$output"; then
    "$source_program" --screenshot "window:$title" "$screenshot" || true
    shot_taken=1
  fi
  pause 0.05
done
status=0
wait "$tester_pid" || status=$?
tester_done=1
# The tee ends once the tester's output is all read; a process the tester
# left behind with it open would hold it, so it is given a few seconds (it
# ignores SIGTERM, as a Ctrl-C's).
for _ in $(seq 50); do
  kill -0 "$tee_pid" 2>/dev/null || break
  pause 0.1
done
kill -KILL "$tee_pid" 2>/dev/null || true
wait "$tee_pid" 2>/dev/null || true
tee_pid=
# The test source runs until it is stopped: one that has ended has failed.
source_status=
if ! kill -0 "$source_pid" 2>/dev/null; then
  source_status=0
  wait "$source_pid" || source_status=$?
fi
# The tester has saved: the source and Xvfb go before the report.
stop_helpers
if [ -n "$interrupted" ] && [ "$status" -ne 0 ]; then
  echo "$me: stopped by SIG$interrupted (exit $status):" >&2
elif [ "$status" -ne 0 ]; then
  echo "$me: the tester failed (exit $status):" >&2
fi
cat "$errors" >&2
if [ -n "$interrupted" ] && [ "$status" -ne 0 ] && [ ! -s "$errors" ]; then
  echo "$me: the tester was stopped as it started: nothing was measured" >&2
fi
if [ -n "$source_status" ]; then
  echo "$me: the test source ended during the run (exit $source_status); it said:" >&2
  tail -n 20 "$work/source.log" >&2
  [ "$status" -ne 0 ] || status=1
fi
if [ -n "$log" ]; then
  if cat "$output" "$errors" > "$log" && cp "$work/source.log" "$log.source"; then
    echo "$me: the tester's output is kept in $log, the test source's in $log.source"
  else
    echo "$me: the output could not be kept in $log" >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
