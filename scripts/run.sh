#!/usr/bin/env bash
# Sets up and builds everything, then runs the main job: a latency test of
# the tester against the built-in ZAV test source, which captures the
# tester's window and sends it back. On the user's display when there is one,
# else on a private Xvfb. Options go to scripts/latency_demo.sh (--seconds,
# --folder, ...). It stays in the caller's folder, so that relative paths in
# the options mean what the caller sees.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

for arg in "$@"; do
  case "$arg" in
    --help|-h)
      echo "Usage: bash scripts/run.sh [latency_demo.sh options]"
      echo "Sets up (apt-get of what is missing), builds build/release, then runs one latency test."
      bash "$root/scripts/latency_demo.sh" --help
      exit 0 ;;
  esac
done
# Bad options are refused before the set-up and the build, not after them.
bash "$root/scripts/latency_demo.sh" --check "$@"

bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh" release
exec bash "$root/scripts/latency_demo.sh" "$@"
