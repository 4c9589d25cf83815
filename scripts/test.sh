#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit tests in an optimised build and
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# ThreadSanitizer tests, and each fuzz target for a short bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${ZAV_FUZZ_SECONDS:-15}

# The minutes each stage took, printed at the end whether the run passed or not.
stage_names=()
stage_seconds=()
stage_name=""
stage_started=0
run_started=$(date +%s)
stage() {
  local now
  now=$(date +%s)
  if [ -n "$stage_name" ]; then
    stage_names+=("$stage_name")
    stage_seconds+=($((now - stage_started)))
  fi
  stage_name=$1
  stage_started=$now
  [ -z "$stage_name" ] || echo "== $stage_name"
}
stages_reported=0
report_stages() {
  [ "$stages_reported" -eq 0 ] || return 0
  stages_reported=1
  stage ""
  echo "== stage times"
  local i
  for i in "${!stage_names[@]}"; do
    awk -v n="${stage_names[$i]}" -v s="${stage_seconds[$i]}" 'BEGIN { printf "  %-16s %6.1f min\n", n, s / 60 }'
  done
  awk -v s="$(($(date +%s) - run_started))" 'BEGIN { printf "  %-16s %6.1f min\n", "total", s / 60 }'
}
trap report_stages EXIT

stage setup
bash scripts/setup.sh

# CTest starts the longest tests first when it knows their times. A fresh
# build folder has no record of them, so it gets the times of an earlier full
# run (scripts/test-costs/<flavour>.txt); tests missing there run last.
seed_test_costs() {
  local costs="scripts/test-costs/$1.txt" record="build/$1/Testing/Temporary/CTestCostData.txt"
  if [ -f "$costs" ] && [ ! -f "$record" ]; then
    mkdir -p "$(dirname "$record")"
    { cat "$costs"; echo ---; } > "$record"
  fi
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}

for flavour in release asan; do
  stage "$flavour build"
  bash scripts/build.sh "$flavour"
  stage "$flavour tests"
  seed_test_costs "$flavour"
  ctest --test-dir "build/$flavour" -j "$jobs" -L unit --output-on-failure --no-tests=error
done

stage "tsan build"
bash scripts/build.sh tsan
stage "tsan tests"
seed_test_costs tsan
# ThreadSanitizer's shadow memory needs the classic address-space layout.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -j "$jobs" -L tsan --output-on-failure --no-tests=error

stage "fuzz build"
bash scripts/build.sh fuzz
stage "fuzz runs"
# Each target runs alone in its process, single-threaded, so they run side by
# side, as many at once as there are cores.
# A small quarantine keeps the address checker's own share of the resident
# size near 80 MB, so that the limits below measure what the input costs.
fuzz_asan_options="$ASAN_OPTIONS:quarantine_size_mb=16"
fuzz_work=$(mktemp -d)
run_fuzz_target() {
  local target=$1 name=${1##*/fuzz_}
  local work="$fuzz_work/$name"
  mkdir -p "$work/corpus"
  local seeds="fuzz/corpus/$name"
  local dirs=("$work/corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # Every run watches memory: the whole process and any single allocation.
  # fuzz/<name>.options may set other limits and the largest input the format
  # can have (-max_len), one flag per word; later flags win.
  local opts=(-rss_limit_mb=384 -malloc_limit_mb=64)
  if [ -f "fuzz/$name.options" ]; then
    # shellcheck disable=SC2207
    opts+=($(cat "fuzz/$name.options"))
  fi
  echo "== fuzz $name (${fuzz_seconds}s): ${opts[*]}"
  if ASAN_OPTIONS=$fuzz_asan_options "$target" "${opts[@]}" -max_total_time="$fuzz_seconds" \
       -artifact_prefix="$work/crash-" "${dirs[@]}" > "$work/log" 2>&1; then
    touch "$work/passed"
  fi
}
fuzz_targets=()
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] && fuzz_targets+=("$target")
done
running=0
for target in "${fuzz_targets[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_fuzz_target "$target" &
  running=$((running + 1))
done
wait
fuzz_failed=0
fuzz_passed=0
for target in "${fuzz_targets[@]}"; do
  name=${target##*/fuzz_}
  work="$fuzz_work/$name"
  if [ -f "$work/passed" ]; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    echo "== fuzz $name failed"
    tail -n 60 "$work/log"
    for crash in "$work"/crash-*; do
      [ -f "$crash" ] && echo "input: $(base64 -w0 "$crash")"
    done
  fi
done
rm -rf "$fuzz_work"
report_stages
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
[ "$fuzz_failed" -eq 0 ]
