#!/usr/bin/env bash
# The README's first command as a user runs it from a folder of their own:
# scripts/run.sh and scripts/latency_demo.sh copied into a scratch tree whose
# set-up and build do nothing and whose build folder is the real one.
# - A test too short to hold a flip is refused at once, before the set-up,
#   with one line naming the shortest length.
# - Relative paths in the options are the caller's: the CSV files, the log
#   and the build folder are found from the folder the command ran in, the
#   output names the files there, and nothing lands in the project.
#   demo_scripts_test.sh ROOT BUILD
set -euo pipefail
root=$1
build=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY  # always the private server: a user's desktop would be disturbed

fail() {
  echo "demo_scripts: $*" >&2
  exit 1
}

tree=$work/tree
mkdir -p "$tree/scripts" "$work/caller"
cp "$root/scripts/run.sh" "$root/scripts/latency_demo.sh" "$tree/scripts/"
for step in setup build; do
  printf '#!/usr/bin/env bash\necho "%s $*" >> "%s"\n' "$step" "$work/steps" > "$tree/scripts/$step.sh"
done

# Too short: one line, exit 2, and neither set-up nor build ran.
for seconds in 1 2; do
  status=0
  (cd "$work/caller" && bash ../tree/scripts/run.sh --seconds "$seconds") > "$work/out" 2> "$work/err" || status=$?
  [ "$status" -eq 2 ] || fail "--seconds $seconds: exit $status"
  expected="latency_demo: --seconds $seconds can measure no flip: the swatch first flips 2 s into the test, so the shortest test is 3 s"
  [ "$(cat "$work/err")" = "$expected" ] || fail "--seconds $seconds said: $(cat "$work/err")"
  [ ! -e "$work/steps" ] || fail "--seconds $seconds: $(cat "$work/steps") ran before the refusal"
done

# A real run, every path relative to the caller's folder.
relative_build=$(realpath --relative-to="$work/caller" "$build")
status=0
(cd "$work/caller" && bash ../tree/scripts/run.sh --build "$relative_build" --seconds 5 --folder out/csv \
  --log logs/demo.log) > "$work/out" 2> "$work/err" || status=$?
[ "$status" -eq 0 ] || fail "the run ended with exit $status: $(cat "$work/out" "$work/err")"
[ "$(cat "$work/steps")" = "$(printf 'setup \nbuild release')" ] || fail "set-up and build: $(cat "$work/steps")"

csv=$work/caller/out/csv
files=$(find "$csv" -name '*.csv' 2>/dev/null | sort || true)
[ -n "$files" ] || fail "no CSV files in $csv: $(cat "$work/out")"
while read -r file; do
  grep -qxF "CSV file: $file" "$work/out" || fail "the output does not name $file: $(cat "$work/out")"
done <<< "$files"
[ "$(grep -c '^CSV file: ' "$work/out")" -eq "$(wc -l <<< "$files")" ] || fail "the output names other files"
[ -s "$work/caller/logs/demo.log" ] && [ -s "$work/caller/logs/demo.log.source" ] || fail "no log in logs/"
grep -qxF "latency_demo: the tester's output is kept in $work/caller/logs/demo.log, the test source's in $work/caller/logs/demo.log.source" \
  "$work/out" || fail "the output does not say where the log went: $(cat "$work/out")"
# Nothing went to the project's folder instead.
leftovers=$(cd "$tree" && find . -mindepth 1 -not -path './scripts*')
[ -z "$leftovers" ] || fail "files in the project's folder: $leftovers"
echo "demo_scripts: refusals and relative paths as expected"
