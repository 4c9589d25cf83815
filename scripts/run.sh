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
echo "Not built yet: the latency tester (Testing.ZAV.Latency), so there is no latency test to run."
echo "The receive library exports the ZAV_recv_* interface and receives H.264 video from the test source:"
echo "  build/release/tools/zav-test-source/zav-test-source --port 5961   (see --help), then point a receiver"
echo "  at \"127.0.0.1:5961\". Video is delivered as sent or decoded, audio decoded; failover is not built yet."
