#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit tests in an optimised build and
# again under AddressSanitizer and UndefinedBehaviorSanitizer, the
# ThreadSanitizer tests, and each fuzz target for a short bounded time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
fuzz_seconds=${ZAV_FUZZ_SECONDS:-15}

bash scripts/setup.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}

for flavour in release asan; do
  echo "== $flavour build"
  bash scripts/build.sh "$flavour"
  echo "== $flavour tests"
  ctest --test-dir "build/$flavour" -j "$jobs" -L unit --output-on-failure --no-tests=error
done

echo "== tsan build"
bash scripts/build.sh tsan
echo "== tsan tests"
# ThreadSanitizer's shadow memory needs the classic address-space layout.
setarch "$(uname -m)" -R ctest --test-dir build/tsan -j "$jobs" -L tsan --output-on-failure --no-tests=error

echo "== fuzz build"
bash scripts/build.sh fuzz
fuzz_failed=0
fuzz_passed=0
# A small quarantine keeps the address checker's own share of the resident
# size near 80 MB, so that the limits below measure what the input costs.
fuzz_asan_options="$ASAN_OPTIONS:quarantine_size_mb=16"
for target in build/fuzz/fuzz/fuzz_*; do
  [ -x "$target" ] || continue
  name=${target##*/fuzz_}
  work=$(mktemp -d)
  seeds="fuzz/corpus/$name"
  dirs=("$work")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # Every run watches memory: the whole process and any single allocation.
  # fuzz/<name>.options may set other limits and the largest input the format
  # can have (-max_len), one flag per word; later flags win.
  opts=(-rss_limit_mb=384 -malloc_limit_mb=64)
  if [ -f "fuzz/$name.options" ]; then
    # shellcheck disable=SC2207
    opts+=($(cat "fuzz/$name.options"))
  fi
  echo "== fuzz $name (${fuzz_seconds}s): ${opts[*]}"
  if ASAN_OPTIONS=$fuzz_asan_options "$target" "${opts[@]}" -max_total_time="$fuzz_seconds" -artifact_prefix="$work.crash-" "${dirs[@]}" > "$work.log" 2>&1; then
    fuzz_passed=$((fuzz_passed + 1))
  else
    fuzz_failed=$((fuzz_failed + 1))
    tail -n 60 "$work.log"
    for crash in "$work".crash-*; do
      [ -f "$crash" ] && echo "input: $(base64 -w0 "$crash")"
    done
  fi
  rm -rf "$work" "$work.log" "$work".crash-*
done
echo "fuzz: $fuzz_passed passed, $fuzz_failed failed"
[ "$fuzz_failed" -eq 0 ]
