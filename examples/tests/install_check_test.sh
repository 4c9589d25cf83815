#!/usr/bin/env bash
# `cmake --install` of a partial build (as scripts/run.sh leaves one) stops
# before it copies anything, naming each program and library not built and
# the target that builds them; once `deliverables` is built it installs all.
# Run on a small project over the tree's install functions, so that it
# builds in seconds.
#   install_check_test.sh <source dir>
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_check_test: $*" >&2; exit 1; }

mkdir -p "$work/project/include"
cat > "$work/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(install_check VERSION 1.0 LANGUAGES C)
list(APPEND CMAKE_MODULE_PATH "$src/cmake")
include(zav_install)
zav_install_check()
add_library(Demo.Library SHARED library.c)
zav_install_library(Demo.Library DESCRIPTION "a library" HEADERS include/demo.h ANY_STANDARD)
add_executable(demo-program program.c)
zav_install_program(demo-program)
zav_install_finish()
CMAKE
echo 'int demo(void);' > "$work/project/include/demo.h"
echo 'int demo(void) { return 0; }' > "$work/project/library.c"
echo 'int main(void) { return 0; }' > "$work/project/program.c"

build=$work/build prefix=$work/prefix
cmake -G Ninja -S "$work/project" -B "$build" > /dev/null
cmake --build "$build" --target Demo.Library > /dev/null
status=0
cmake --install "$build" --prefix "$prefix" > "$work/out" 2>&1 || status=$?
[ "$status" -ne 0 ] || fail "the install of a partial build succeeded: $(cat "$work/out")"
[ ! -e "$prefix" ] || fail "the failed install copied: $(cd "$prefix" && find . -type f)"
grep -qF "Not built yet, so nothing was installed:" "$work/out" || fail "no reason given: $(cat "$work/out")"
grep -qF "$build/demo-program" "$work/out" || fail "the missing program is not named: $(cat "$work/out")"
! grep -qF "libDemo.Library.so" "$work/out" || fail "a built library is named as missing: $(cat "$work/out")"
grep -qF -- "--target deliverables" "$work/out" || fail "what to build is not said: $(cat "$work/out")"

cmake --build "$build" --target deliverables > /dev/null
cmake --install "$build" --prefix "$prefix" > "$work/out" 2>&1 || fail "the install failed: $(cat "$work/out")"
for file in bin/demo-program lib/libDemo.Library.so include/zav/demo.h lib/pkgconfig/Demo.Library.pc; do
  [ -e "$prefix/$file" ] || fail "$file was not installed"
done
echo "install_check_test: a partial build's install stops before copying; after deliverables it installs"
