#!/usr/bin/env bash
# Builds main.cpp outside the tree's targets, against the public header alone
# and the built shared library, then lets it count frames from a test source.
#   run_outside_test.sh <source dir> <receive library> <test source program> <work dir>
set -euo pipefail
src=$1 lib=$2 source_program=$3
# A folder of this run's own inside the work folder, which every run from the
# same build is given.
mkdir -p "$4"
work=$(mktemp -d -p "$4" run-XXXXXX)
source_pid=
trap 'if [ -n "$source_pid" ]; then kill "$source_pid" 2>/dev/null || true; wait "$source_pid" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
# Settings of the run's own, for the source and the receiver.
. "$src/platform/testing/own_settings.sh"
own_settings "$work/settings"
libdir=$(dirname "$lib")
ln -sf "$lib" "$work/libZurudezave.ZAV.Zivurav.x64.so"
g++ -std=c++17 -Wall -Wextra -Werror -I "$src/include" "$src/recv/receiver/tests/outside/main.cpp" \
    -L "$work" -lZurudezave.ZAV.Zivurav.x64 -Wl,-rpath,"$libdir" -o "$work/outside_receiver"
# The source takes a port the system chooses, as a fixed or random one may be
# held by another test's connection, and says which once it listens.
: > "$work/source.log"
"$source_program" --port 0 --bind 127.0.0.1 --no-mdns > "$work/source.log" 2>&1 &
source_pid=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$work/source.log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$source_pid" 2>/dev/null || break
  sleep 0.05
done
[ -n "$port" ] || { cat "$work/source.log" >&2; echo "the test source did not start" >&2; exit 1; }
"$work/outside_receiver" "127.0.0.1:$port" 10
