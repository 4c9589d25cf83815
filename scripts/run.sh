#!/usr/bin/env bash
# Sets up what is missing, builds the two programs the demo runs (the tester
# and the test source, with the libraries they link), then runs the main
# job: a latency test of the tester against the test source, which captures
# the tester's window and sends it back over 127.0.0.1. On the user's display
# when there is one, else on a private Xvfb. The options are those of
# scripts/latency_demo.sh (--seconds, --folder, ...), which this script runs
# under its own name. It stays in the caller's folder, so that relative paths
# in the options mean what the caller sees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
demo() { ZAV_DEMO_COMMAND="bash $0" bash "$root/scripts/latency_demo.sh" "$@"; }

build=
check_only=
previous=
for arg in "$@"; do
  case "$arg" in
    --help|-h) demo --help; exit 0 ;;
    --check) check_only=1 ;;
  esac
  [ "$previous" != --build ] || build=$arg
  previous=$arg
done
# Bad options are refused before the set-up and the build, not after them.
demo --check "$@"
[ -z "$check_only" ] || exit 0

# SIGINT (a terminal's Ctrl-C) or SIGTERM ends the run here; the demo has
# its own handling. A run started as a background job of a script begins
# with SIGINT ignored, which no shell can undo: SIGTERM still ends it.
building=
stopped() {
  if [ -n "$building" ]; then
    kill -s "$1" -- "-$building" 2>/dev/null || true
    wait "$building" 2>/dev/null || true
  fi
  echo "run.sh: stopped by SIG$1 before the test started: nothing was measured" >&2
  [ "$1" = INT ] && exit 130
  exit 143
}
trap 'stopped INT' INT
trap 'stopped TERM' TERM
# In the foreground: it may ask for a password.
bash "$root/scripts/setup.sh"
# Only what the demo runs: the tests and benchmarks are scripts/test.sh's.
# An empty ZAV_BUILD_DIR leaves build.sh its default folder. The build runs
# in a session of its own, so that a signal is handed to all of it (the
# compilers too) at once, not only after it has ended.
ZAV_BUILD_DIR=${build:+$(realpath -ms -- "$build")} \
  setsid bash "$root/scripts/build.sh" release Testing.ZAV.Latency zav-test-source &
building=$!
status=0
wait "$building" || status=$?
building=
[ "$status" -eq 0 ] || exit "$status"
trap - INT TERM
ZAV_DEMO_COMMAND="bash $0" exec bash "$root/scripts/latency_demo.sh" "$@"
