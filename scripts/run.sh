#!/usr/bin/env bash
# Sets up and builds everything, then runs the main job: the latency tester
# against the built-in ZAV test source. Pieces of the system that are not
# built yet are named instead.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh
bash scripts/build.sh release

tester=build/release/app/Testing.ZAV.Latency
if [ -x "$tester" ]; then
  exec "$tester" "$@"
fi

echo
echo "Built:"
find build/release -maxdepth 3 \( -name 'lib*.so' -o -path '*/tools/*' -type f -executable \) -printf '  %P\n' | sort
echo
echo "Not built yet: the latency tester (Testing.ZAV.Latency) and the ZAV test source it runs against,"
echo "so there is no latency test to run. The receive library carries its runtime, transports, discovery"
echo "and codec front end; it exports no functions yet."
