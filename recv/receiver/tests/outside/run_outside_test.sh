#!/usr/bin/env bash
# Builds main.cpp outside the tree's targets, against the public header alone
# and the built shared library, then lets it count frames from a test source.
#   run_outside_test.sh <source dir> <receive library> <test source program> <work dir>
set -euo pipefail
src=$1 lib=$2 source_program=$3 work=$4
mkdir -p "$work"
libdir=$(dirname "$lib")
ln -sf "$lib" "$work/libZurudezave.ZAV.Zivurav.x64.so"
g++ -std=c++17 -Wall -Wextra -Werror -I "$src/include" "$src/recv/receiver/tests/outside/main.cpp" \
    -L "$work" -lZurudezave.ZAV.Zivurav.x64 -Wl,-rpath,"$libdir" -o "$work/outside_receiver"
port=$((20000 + RANDOM % 20000))
"$source_program" --port "$port" --bind 127.0.0.1 --no-mdns > "$work/source.log" 2>&1 &
source_pid=$!
trap 'kill "$source_pid" 2>/dev/null || true; wait "$source_pid" 2>/dev/null || true' EXIT
sleep 0.5
"$work/outside_receiver" "127.0.0.1:$port" 10
