#!/usr/bin/env bash
# The README's first command as a user runs it from a folder of their own:
# scripts/run.sh and scripts/latency_demo.sh copied into a scratch tree whose
# set-up and build do nothing and whose build folder is the real one.
# - --help and --check name the command typed and end before the set-up; a
#   test too short to hold a flip, or a folder, log, screenshot or build
#   folder that the run could not use, is refused at once, before the
#   set-up, with one line saying why.
# - The build asks for the two programs the demo runs, into the build folder
#   given.
# - Relative paths in the options are the caller's: the CSV files, the log
#   and the build folder are found from the folder the command ran in, the
#   output names the files there, and nothing lands in the project.
# - Ctrl-C (SIGINT to the whole foreground group) in the middle of the test:
#   the tester saves what it measured and says where, the source and Xvfb
#   are stopped, and the command ends with 130.
# - Started as a background job of a script (SIGINT ignored), SIGTERM stops
#   the test the same way, with 143; during the build it ends the build too.
#   demo_scripts_test.sh ROOT BUILD
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY  # always the private server: a user's desktop would be disturbed
# Settings of the test's own, for the tester and the test source.
. "$root/platform/testing/own_settings.sh"
own_settings "$work/settings"

fail() {
  echo "demo_scripts: $*" >&2
  exit 1
}

tree=$work/tree
mkdir -p "$tree/scripts" "$work/caller"
cp "$root/scripts/run.sh" "$root/scripts/latency_demo.sh" "$tree/scripts/"
for step in setup build; do
  printf '#!/usr/bin/env bash\necho "%s $* ${ZAV_BUILD_DIR:-}" >> "%s"\n' "$step" "$work/steps" > "$tree/scripts/$step.sh"
done

# Help and --check: the command as typed, and nothing set up or built.
(cd "$work/caller" && bash ../tree/scripts/run.sh --help) > "$work/out"
[ "$(head -n 1 "$work/out")" = "Usage: bash ../tree/scripts/run.sh [--build DIR] [--seconds N] [--folder DIR] [--log FILE]" ] ||
  fail "--help said: $(head -n 2 "$work/out")"
grep -q -- "--check  *only check the options" "$work/out" || fail "--help lists no --check: $(cat "$work/out")"
status=0
(cd "$work/caller" && bash ../tree/scripts/run.sh --check --seconds 5) > "$work/out" 2>&1 || status=$?
[ "$status" -eq 0 ] && [ ! -s "$work/out" ] || fail "--check: exit $status, $(cat "$work/out")"
[ ! -e "$work/steps" ] || fail "--help or --check: $(cat "$work/steps") ran"

# Too short: one line, exit 2, and neither set-up nor build ran.
for seconds in 1 2; do
  status=0
  (cd "$work/caller" && bash ../tree/scripts/run.sh --seconds "$seconds") > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "--seconds $seconds: exit $status"
  expected="run.sh: --seconds $seconds can measure no flip: the swatch first flips 2 s into the test, so the shortest test is 3 s"
  [ "$(cat "$work/err")" = "$expected" ] || fail "--seconds $seconds said: $(cat "$work/err")"
  [ ! -e "$work/steps" ] || fail "--seconds $seconds: $(cat "$work/steps") ran before the refusal"
done

# A path the run could not use, refused as the run would find it (the CSV
# folder as the tester would refuse it), with the system's reason, with
# --check and without, before anything is set up or built; missing folders
# that can be made are taken, and --check makes nothing.
: > "$work/caller/plain"
mkdir "$work/caller/shots"
bad_paths=(
  "--folder|plain/sub|the folder $work/caller/plain/sub/ cannot be made: $work/caller/plain/sub: Not a directory"
  "--log|plain/demo.log|the log's folder $work/caller/plain/ cannot be used: Not a directory"
  "--screenshot|/proc/nonexistent/s.ppm|the screenshot's folder /proc/nonexistent/ cannot be made: /proc/nonexistent: No such file or directory"
  "--screenshot|shots|the screenshot $work/caller/shots cannot be written: Is a directory"
  "--build|plain|the build folder $work/caller/plain/ cannot be used: Not a directory"
)
for row in "${bad_paths[@]}"; do
  IFS='|' read -r option value expected <<< "$row"
  for check in --check ""; do
    status=0
    (cd "$work/caller" && bash ../tree/scripts/run.sh $check "$option" "$value") > "$work/out" 2> "$work/err" || status=$?
    [ "$status" -eq 2 ] || fail "${check:-a run} with $option $value: exit $status"
    [ "$(cat "$work/err")" = "run.sh: $expected" ] || fail "${check:-a run} with $option $value said: $(cat "$work/err")"
    [ ! -e "$work/steps" ] || fail "$option $value: $(cat "$work/steps") ran before the refusal"
  done
done
rm "$work/caller/plain"
rmdir "$work/caller/shots"
for good in "--folder new/csv" "--log new/logs/demo.log" "--screenshot new/shots/s.ppm" "--build new/build"; do
  (cd "$work/caller" && bash ../tree/scripts/run.sh --check $good) || fail "--check $good refused"
  [ -z "$(ls -A "$work/caller")" ] || fail "--check $good left $(ls -A "$work/caller") behind"
done

# A real run, every path relative to the caller's folder.
relative_build=$(realpath --relative-to="$work/caller" "$build")
status=0
(cd "$work/caller" && bash ../tree/scripts/run.sh --build "$relative_build" --seconds 5 --folder out/csv \
  --log logs/demo.log) > "$work/out" 2> "$work/err" || status=$?
[ "$status" -eq 0 ] || fail "the run ended with exit $status: $(cat "$work/out" "$work/err")"
[ "$(cat "$work/steps")" = "$(printf 'setup  \nbuild release Testing.ZAV.Latency zav-test-source %s' "$build")" ] ||
  fail "set-up and build: $(cat "$work/steps")"

csv=$work/caller/out/csv
files=$(find "$csv" -name '*.csv' 2>/dev/null | sort || true)
[ -n "$files" ] || fail "no CSV files in $csv: $(cat "$work/out")"
while read -r file; do
  grep -qxF "CSV file: $file" "$work/out" || fail "the output does not name $file: $(cat "$work/out")"
done <<< "$files"
[ "$(grep -c '^CSV file: ' "$work/out")" -eq "$(wc -l <<< "$files")" ] || fail "the output names other files"
[ -s "$work/caller/logs/demo.log" ] && [ -s "$work/caller/logs/demo.log.source" ] || fail "no log in logs/"
grep -qxF "run.sh: the tester's output is kept in $work/caller/logs/demo.log, the test source's in $work/caller/logs/demo.log.source" \
  "$work/out" || fail "the output does not say where the log went: $(cat "$work/out")"
# Nothing went to the project's folder instead.
leftovers=$(cd "$tree" && find . -mindepth 1 -not -path './scripts*')
[ -z "$leftovers" ] || fail "files in the project's folder: $leftovers"

# Waits up to 30 s for the run whose output is $work/out to measure its
# first flip, or for the process $1 to end.
wait_for_flip() {
  for _ in $(seq 300); do
    grep -q '^Red detected in' "$work/out" && break
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
}

# Waits for the run $3 stopped by the signal $1 and checks that it ended with
# code $2, saying how far the 30 s test had come, and saved what it measured
# into $csv, naming every file.
expect_stopped() {
  local status=0 files
  wait "$3" || status=$?
  [ "$status" -eq "$2" ] || fail "stopped by $1: exit $status: $(cat "$work/out" "$work/err")"
  grep -qE "^Testing.ZAV.Latency: stopped by $1 [0-9.]+ s into the 30 s test: [0-9]+ flips? measured, the results up to then saved into $csv/\$" \
    "$work/err" || fail "the message of the test stopped by $1: $(cat "$work/err")"
  files=$(find "$csv" -name '*.csv' 2>/dev/null | sort || true)
  [ -n "$files" ] || fail "$1: nothing saved in $csv: $(cat "$work/out" "$work/err")"
  while read -r file; do
    grep -qxF "CSV file: $file" "$work/out" || fail "the output does not name $file: $(cat "$work/out")"
  done <<< "$files"
}

# The parent of the process $1, from /proc; nothing once it has gone.
parent_of() {
  local stat
  { read -r stat < "/proc/$1/stat"; } 2> /dev/null || return 1
  stat=${stat##*) }  # past the command's name, which may hold anything
  stat=${stat#* }
  echo "${stat%% *}"
}
# When the process $1 started, from /proc; nothing once it has gone. A
# process that later gets the same number started at another time.
started_at() {
  local stat fields
  { read -r stat < "/proc/$1/stat"; } 2> /dev/null || return 0
  read -ra fields <<< "${stat##*) }"
  echo "${fields[19]}"
}
# The Xvfb server that the run $1 started: the Xvfb process with $1 among
# its forebears. Other servers on the machine may have any display number.
xvfb_of() {
  local comm name pid up
  for comm in /proc/[0-9]*/comm; do
    { read -r name < "$comm"; } 2> /dev/null || continue
    [ "$name" = Xvfb ] || continue
    pid=${comm#/proc/}
    pid=${pid%/comm}
    up=$pid
    while up=$(parent_of "$up") && [ "$up" -gt 1 ]; do
      [ "$up" = "$1" ] && { echo "$pid"; return 0; }
    done
  done
  return 1
}

# Ctrl-C: as a terminal does, SIGINT to the command's whole process group,
# once the first flip is measured. Started in a session of its own with
# SIGINT at its default, as a terminal's foreground job has it. Each run's
# output files are made before it starts: the shell opens them in the child,
# which may not have run yet when the wait below first reads them, and
# the last run's lines would be taken for this one's.
rm -rf "$work/caller/out"
: > "$work/out"
: > "$work/err"
(cd "$work/caller" && exec env --default-signal=INT setsid bash ../tree/scripts/run.sh --build "$relative_build" \
  --seconds 30 --folder out/csv --log logs/stopped.log) > "$work/out" 2> "$work/err" &
group=$!
wait_for_flip "$group"
grep -q '^Red detected in' "$work/out" || fail "no flip before the signal: $(cat "$work/out" "$work/err")"
xvfb=$(xvfb_of "$group") || fail "the run started no Xvfb of its own: $(cat "$work/out" "$work/err")"
xvfb_started=$(started_at "$xvfb")
kill -INT -- "-$group"
expect_stopped SIGINT 130 "$group"
# The source was stopped after the tester had saved, and Xvfb is gone.
tail -n 1 "$work/caller/logs/stopped.log.source" | grep -q "stopping on signal" ||
  fail "the test source was not stopped: $(tail -n 3 "$work/caller/logs/stopped.log.source")"
display=$(sed -n 's/^run.sh: no display given; running on Xvfb :\([0-9]*\)$/\1/p' "$work/out")
[ -n "$display" ] || fail "the run named no Xvfb display: $(cat "$work/out")"
[ "$(started_at "$xvfb")" != "$xvfb_started" ] || fail "Xvfb :$display (process $xvfb) is still there"

# Started as a background job of a script, run.sh has SIGINT ignored, which
# no shell can undo; SIGTERM to it stops the test in the same way (143).
rm -rf "$work/caller/out" "$work/pid"
: > "$work/out"
: > "$work/err"
(cd "$work/caller" && exec bash -c 'bash ../tree/scripts/run.sh --build "$1" --seconds 30 --folder out/csv & echo $! > "$2"; wait $!' \
  _ "$relative_build" "$work/pid") > "$work/out" 2> "$work/err" &
outer=$!
wait_for_flip "$outer"
grep -q '^Red detected in' "$work/out" || fail "background job: no flip before the signal: $(cat "$work/out" "$work/err")"
(( 0x$(grep SigIgn /proc/"$(cat "$work/pid")"/status | cut -f2) & 2 )) || fail "the background run.sh does not ignore SIGINT"
kill -TERM "$(cat "$work/pid")"
expect_stopped SIGTERM 143 "$outer"

# SIGTERM during the build stops the build with it, at once.
printf '#!/usr/bin/env bash\necho $$ > "%s"\nsleep 60\n' "$work/build.pid" > "$tree/scripts/build.sh"
rm -f "$work/steps"
(cd "$work/caller" && bash ../tree/scripts/run.sh --seconds 5) > "$work/out" 2> "$work/err" &
runner=$!
for _ in $(seq 100); do [ -s "$work/build.pid" ] && break; sleep 0.1; done
[ -s "$work/build.pid" ] || fail "the build did not start: $(cat "$work/err")"
kill -TERM "$runner"
status=0
wait "$runner" || status=$?
[ "$status" -eq 143 ] || fail "stopped by SIGTERM during the build: exit $status: $(cat "$work/err")"
[ "$(cat "$work/err")" = "run.sh: stopped by SIGTERM before the test started: nothing was measured" ] ||
  fail "stopped by SIGTERM during the build said: $(cat "$work/err")"
! kill -0 "$(cat "$work/build.pid")" 2>/dev/null || fail "the build went on after SIGTERM"
echo "demo_scripts: refusals, relative paths, Ctrl-C and SIGTERM as expected"
