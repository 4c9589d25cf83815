#!/usr/bin/env bash
# Configures and builds one flavour of the tree into build/<flavour>:
#   release  optimised build of everything (the default)
#   asan     unit tests with AddressSanitizer and UndefinedBehaviorSanitizer
#   tsan     the tests labelled tsan, with ThreadSanitizer
#   fuzz     the libFuzzer targets, with clang
# Targets named after the flavour are built instead of the flavour's default.
# ZAV_BUILD_ROOT moves the build folders (default: build/ in the tree);
# ZAV_BUILD_DIR names this flavour's folder itself (default:
# ZAV_BUILD_ROOT/<flavour>); ZAV_JOBS sets how many compiles run at once
# (default: one per core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-release}
shift || true
dir=${ZAV_BUILD_DIR:-${ZAV_BUILD_ROOT:-$root/build}/$flavour}
jobs=${ZAV_JOBS:-$(nproc)}
# ccache takes the headers a source read from the compiler's own dependency
# list instead of running the preprocessor a second time for every compile
# that it has not cached yet.
export CCACHE_DEPEND=${CCACHE_DEPEND:-1}
targets=()
for t in "$@"; do targets+=(--target "$t"); done

common=(-G Ninja -S "$root" -B "$dir" -Wno-dev)
# Line tables only: enough for profiles, backtraces and the sanitizers'
# reports, at a fraction of the compile time of full debug information.
debug_info=-g1
case "$flavour" in
  release)
    cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" >/dev/null
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    ;;
  asan)
    cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 $debug_info" -DCMAKE_CXX_FLAGS_DEBUG="-O1 $debug_info" \
      -DZAV_SANITIZE=address,undefined -DZAV_BUILD_BENCH=OFF >/dev/null
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    ;;
  tsan)
    cmake "${common[@]}" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 $debug_info" -DCMAKE_CXX_FLAGS_DEBUG="-O1 $debug_info" \
      -DZAV_SANITIZE=thread -DZAV_BUILD_BENCH=OFF >/dev/null
    [ ${#targets[@]} -gt 0 ] || targets=(--target tsan_tests)
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    ;;
  fuzz)
    fuzz_flags="-fsanitize=fuzzer-no-link,address,undefined -fsanitize-ignorelist=$root/fuzz/ubsan_ignore.txt"
    cmake "${common[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
      -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 $debug_info -DNDEBUG" \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DCMAKE_C_FLAGS="$fuzz_flags" -DCMAKE_CXX_FLAGS="$fuzz_flags" \
      -DZAV_BUILD_FUZZ=ON -DZAV_BUILD_TESTS=OFF -DZAV_BUILD_BENCH=OFF >/dev/null
    [ ${#targets[@]} -gt 0 ] || targets=(--target fuzz_targets)
    cmake --build "$dir" -j "$jobs" "${targets[@]}"
    ;;
  *)
    echo "build.sh: unknown flavour '$flavour' (release, asan, tsan, fuzz)" >&2
    exit 2
    ;;
esac
