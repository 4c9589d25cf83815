#!/usr/bin/env bash
# Installs the built tree into a temporary prefix and uses it as a user would,
# with the system compiler and pkg-config alone:
#   - every installed program and library finds its libraries without
#     LD_LIBRARY_PATH, and the installed tester answers --help;
#   - every installed header compiles alone with its library's flags;
#   - every example of docs/ (a code block with a "Build ...:" comment) and the
#     three programs of examples/ build by the commands of that comment, run
#     as written with PREFIX set and nothing else (warnings are errors), and
#     start from outside the tree;
#   - the docs' examples run, given the address of an installed
#     zav-test-source on loopback; count_frames decodes an H.264 source on
#     loopback to the red a KVQ2 one gives, and on a KVQ5 source, which the
#     library does not decode, counts no placeholder picture and says so
#     (exit 1); video_between_processes runs as its two
#     processes (leaving its name folder empty); list_sources and count_frames
#     run against an installed zav-test-source inside a network namespace of
#     the test's own (mDNS needs a multicast interface), count_frames with each
#     form of source its comment offers, among them the zav-app: address that
#     list_sources prints for a configured application (a test source the
#     receiver starts); a count_frames run that gets nothing says why. No
#     search for a source by name leaves the namespace. Without root or ip,
#     count_frames runs on loopback with the addresses alone, list_sources and
#     the runs that find nothing do not run, and the test reports itself
#     skipped.
#   installed_tree_test.sh <source dir> <build dir>
set -euo pipefail
src=$1 build=$2
jobs=4
work=$(mktemp -d)
ns=
pids=()
cleanup() {
  # The configured application's programs, which the receiver started and
  # left running, note their process ids here.
  [ ! -f "$work/app.pids" ] || while read -r pid; do pids+=("$pid"); done < "$work/app.pids"
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -z "$ns" ] || ip netns del "$ns" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "installed_tree_test: $*" >&2; exit 1; }
step() { echo "== $* (at ${SECONDS} s)"; }

prefix=$work/prefix
step "install into a temporary prefix"
cmake --install "$build" --prefix "$prefix" > "$work/install.log" || { cat "$work/install.log"; fail "install failed"; }
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
unset LD_LIBRARY_PATH
export ZAV_NAME_DIR=$work/names
mkdir -p "$ZAV_NAME_DIR"
# Settings of the test's own, so that the machine's cannot change what the
# examples find (a source filter in /etc/zav/zav-config.v1.json hides the
# test's sources from the list, rightly).
. "$src/platform/testing/own_settings.sh"
own_settings "$work/site"

step "installed programs and libraries find their libraries"
for file in "$prefix"/bin/* "$prefix"/lib/*.so; do
  if ldd "$file" | grep -q "not found"; then ldd "$file"; fail "$file misses a library"; fi
done
for program in Testing.ZAV.Latency zav-test-source zav-protect; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not installed"
done
"$prefix/bin/Testing.ZAV.Latency" --help > /dev/null || fail "the installed tester does not answer --help"
libraries=()
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  name=$(basename "$pc" .pc)
  libraries+=("$name")
  [ -f "$prefix/lib/lib$name.so" ] || fail "$name.pc has no library"
  pkg-config --print-errors --exists "$name" || fail "pkg-config refuses $name"
done
[ ${#libraries[@]} -eq 8 ] || fail "expected 8 pkg-config files, found ${#libraries[@]}: ${libraries[*]}"

# The library whose flags an installed header is compiled with: the one whose
# headers include it.
library_of() {
  case $1 in
    zav_recv.h) echo Zurudezave.ZAV.Zivurav.x64 ;;
    zav_find.h) echo Zurudezave.ZAV.Find.x64 ;;
    kelvo/bitmaps/*) echo Kelvo.Bitmaps.x64 ;;
    kelvo/xml/*) echo Kelvo.XML.x64 ;;
    kelvo/audio/*) echo Kelvo.Zivid2.x64 ;;
    kelvo/ipc/* | platform/named/* | platform/registry/* | platform/env/*) echo Kelvo.Zuzuzerodured.x64 ;;
    kelvo/opengl/* | platform/gl/*) echo Kelvo.OpenGL.x64 ;;
    vision/*) echo Zurudezave.Optic.x64 ;;
    *) echo "no library for the installed header $1" >&2; return 1 ;;
  esac
}
compile_header() {
  local header=$1 library
  library=$(library_of "$header") || return 1
  # shellcheck disable=SC2046
  if ! echo "#include <$header>" |
       c++ -x c++ -fsyntax-only -Wall -Wextra -Werror $(pkg-config --cflags "$library") - 2> "$work/header.$BASHPID"; then
    echo "FAIL $header (with $library):"; head -n 20 "$work/header.$BASHPID"
  fi
}
export -f compile_header library_of
export work
step "every installed header compiles alone"
(cd "$prefix/include/zav" && find . -name '*.h' | sed 's|^\./||' | sort) > "$work/headers"
[ -s "$work/headers" ] || fail "no headers installed"
xargs -P "$jobs" -I{} bash -c 'compile_header "$@"' _ {} < "$work/headers" > "$work/headers.failed"
[ ! -s "$work/headers.failed" ] || { cat "$work/headers.failed"; fail "installed headers that do not stand alone"; }
# The find library's header is usable from C as well.
echo "#include <zav_find.h>" | cc -x c -std=c99 -fsyntax-only -Wall -Wextra -Werror \
  $(pkg-config --cflags Zurudezave.ZAV.Find.x64) - || fail "zav_find.h does not compile as C"

# The commands of a file's build comment: the lines after its "Build ...:"
# line that are indented deeper than it, comment marks taken off.
build_commands() {
  awk '{ line = $0; sub(/^(\/\/|\/\*)/, "  ", line); indent = match(line, /[^ ]/) }
       state == 0 && line ~ /^ *Build[^:]*:$/ { state = 1; depth = indent; next }
       state == 1 && indent <= depth { state = 2 }
       state == 1 { sub(/^ +/, "", line); print line }' "$1"
}
# Compilers that treat warnings as errors, so that a build line run as written
# still fails on an installed header that warns.
shims=$work/shims
mkdir -p "$shims"
for compiler in cc c++; do
  printf '#!/bin/sh\nexec %s -Wall -Wextra -Werror "$@"\n' "$(command -v "$compiler")" > "$shims/$compiler"
  chmod +x "$shims/$compiler"
done
# Builds the file dir/source by its build comment, run in dir as a user would
# (PREFIX set, no PKG_CONFIG_PATH); prints the program's path.
build_as_written() {
  local dir=$1 source=$2 commands program
  commands=$(build_commands "$dir/$source")
  [ -n "$commands" ] || { echo "$source has no build comment" >&2; return 1; }
  program=$(sed -n 's/.* -o \([^ ]*\).*/\1/p' <<< "$commands" | tail -n 1)
  [ -n "$program" ] || { echo "the build comment of $source names no program (-o)" >&2; return 1; }
  (cd "$dir" && env -u PKG_CONFIG_PATH PREFIX="$prefix" PATH="$shims:$PATH" bash -euo pipefail -c "$commands") >&2 ||
    { echo "$source does not build by its comment:" >&2; sed 's/^/  /' <<< "$commands" >&2; return 1; }
  echo "$dir/$program"
}
export -f build_commands build_as_written
export prefix shims

# Waits for a test source's "listening on A:PORT" line in its log; prints the port.
source_port() {
  local log=$1 pid=$2 port=
  for _ in $(seq 100); do
    port=$(sed -n 's/.*listening on [0-9.]*:\([0-9]*\).*/\1/p' "$log" | head -n 1)
    [ -n "$port" ] && { echo "$port"; return 0; }
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$log" >&2
  return 1
}
# count_frames against a source: ten frames of the red picture.
check_frames() {
  local in_ns=("$@")
  local source=${in_ns[-1]}
  unset 'in_ns[-1]'
  step "count_frames decodes the test source's frames from \"$source\""
  timeout 30 "${in_ns[@]}" "$count_frames" "$source" 10 15 > "$work/frames.out" 2>&1 ||
    { cat "$work/frames.out"; fail "count_frames did not get 10 frames from \"$source\""; }
  cat "$work/frames.out"
  # Red as studio-range Y'CbCr: Cr near 240, Cb below the middle.
  grep -Eq "^picture: 640x360, centre Y' [0-9]+ Cb ([0-9]|[0-9][0-9]|1[01][0-9]) Cr 2[2-4][0-9]$" "$work/frames.out" ||
    fail "the decoded picture is not the red one sent"
}

# The centre of the picture count_frames printed, as "Y' Cb Cr".
centre_of() { sed -n "s/^picture: [0-9x]*, centre Y' \([0-9]*\) Cb \([0-9]*\) Cr \([0-9]*\)$/\1 \2 \3/p" "$1"; }

# Red test sources on loopback, for the examples that receive: KVQ2, H.264,
# and KVQ5, which the receive library does not decode. Sets the variable
# named first to the source's address.
loopback_source() {
  local log=$work/loopback-$2.log port
  "$prefix/bin/zav-test-source" --port 0 --bind 127.0.0.1 --no-mdns --codec "$2" --colour ff0000 > "$log" 2>&1 &
  pids+=($!)
  port=$(source_port "$log" "${pids[-1]}") || fail "the $2 test source did not start"
  printf -v "$1" '127.0.0.1:%s' "$port"
}
loopback_source loopback kvq2
loopback_source loopback_h264 h264
loopback_source loopback_kvq5 kvq5

step "the docs' examples build and run"
snippets=0
mkdir -p "$work/snippets"
for page in "$src"/docs/*.md; do
  # Each fenced block of C or C++ with a build comment, into a folder of its own.
  awk -v dir="$work/snippets" -v page="$(basename "$page" .md)" '
    /^```(c|cpp)$/ { inside = 1; n++; text = ""; next }
    /^```/ && inside { inside = 0; if (text ~ /Build[^:\n]*:\n/) { f = dir "/" page "." n; printf "%s", text > f; close(f) } next }
    inside { text = text $0 "\n" }' "$page"
done
# Builds one extracted example under the file name its build comment
# compiles; prints what failed.
build_snippet() {
  local snippet=$1 name source
  name=$(basename "$snippet")
  source=$(build_commands "$snippet" | awk '$1 == "cc" || $1 == "c++" { print $2; exit }')
  [ -n "$source" ] || { echo "$name: its build comment compiles no file"; return; }
  mkdir -p "$snippet.d" && cp "$snippet" "$snippet.d/$source"
  build_as_written "$snippet.d" "$source" > "$snippet.program" 2> "$snippet.build" ||
    { echo "the example $name:"; head -n 30 "$snippet.build"; }
}
export -f build_snippet
find "$work/snippets" -type f | sort > "$work/snippet.list"
xargs -P "$jobs" -I{} bash -c 'build_snippet "$@"' _ {} < "$work/snippet.list" > "$work/snippets.failed"
[ ! -s "$work/snippets.failed" ] || { cat "$work/snippets.failed"; fail "examples of docs/ that do not build by their comment"; }
while read -r snippet; do
  snippets=$((snippets + 1))
  name=$(basename "$snippet")
  (cd "$work" && timeout 20 "$(cat "$snippet.program")" "$loopback" > "$work/$name.out" 2>&1) ||
    { cat "$work/$name.out"; fail "the example $name did not end with 0"; }
done < "$work/snippet.list"
[ "$snippets" -gt 0 ] || fail "no examples found in docs/"
echo "$snippets examples of docs/"

step "the programs of examples/ build by their comments"
mkdir -p "$work/examples"
cp "$src"/examples/list_sources.c "$src"/examples/count_frames.cpp "$src"/examples/video_between_processes.cpp "$work/examples/"
builds=()
for example in list_sources.c count_frames.cpp video_between_processes.cpp; do
  build_as_written "$work/examples" "$example" > "$work/examples/$example.program" &
  builds+=($!)
done
for build in "${builds[@]}"; do wait "$build" || fail "an example of examples/ does not build by its comment"; done
list_sources=$(cat "$work/examples/list_sources.c.program")
count_frames=$(cat "$work/examples/count_frames.cpp.program")
video_between_processes=$(cat "$work/examples/video_between_processes.cpp.program")

step "video_between_processes: one process sends, the other receives"
# In a name folder of its own, which two clean exits leave empty.
mkdir -p "$work/names-messaging"
(cd "$work" && ZAV_NAME_DIR=$work/names-messaging timeout 30 "$video_between_processes") > "$work/messaging.out" 2>&1 ||
  { cat "$work/messaging.out"; fail "video_between_processes failed"; }
cat "$work/messaging.out"
grep -q "5 of 5 frames arrived, 5 with the picture sent" "$work/messaging.out" || fail "frames were lost or changed"
[ -z "$(ls -A "$work/names-messaging")" ] ||
  { ls -A "$work/names-messaging"; fail "video_between_processes left files in the name folder"; }

# H.264 decoded to the red the intra codec gives, but for a few steps of loss.
check_frames "$loopback"
read -r kvq2_centre <<< "$(centre_of "$work/frames.out")"
check_frames "$loopback_h264"
read -r -a h264 <<< "$(centre_of "$work/frames.out")"
read -r -a kvq2 <<< "$kvq2_centre"
for i in 0 1 2; do
  difference=$((h264[i] - kvq2[i]))
  [ "${difference#-}" -le 3 ] || fail "the H.264 picture's centre (${h264[*]}) is not the red of KVQ2 (${kvq2[*]})"
done

step "count_frames counts no placeholder picture"
status=0
(cd "$work" && timeout 20 "$count_frames" "$loopback_kvq5" 5 2 > "$work/placeholder.out" 2>&1) || status=$?
[ "$status" -eq 1 ] || { cat "$work/placeholder.out"; fail "count_frames ended with $status on placeholders alone, not 1"; }
grep -Eq "^count_frames: [0-9]+ frames came only as the placeholder picture: their format \(KVQ5\) is not decoded here$" \
  "$work/placeholder.out" && ! grep -q "^picture:" "$work/placeholder.out" ||
  { cat "$work/placeholder.out"; fail "count_frames did not tell the placeholder from a picture"; }

# A configured application for the receiver to start: the test source behind
# a wrapper that notes its process id, protected under a machine key of the
# test's own, in a configuration folder of its own (with the empty plugin
# file, as above).
app_name="Examples app $$"
app_config=(env "ZAV_CONFIG_DIR=$work/config" "ZAV_MACHINE_KEY_FILE=$work/keys/machine.key")
make_application() {
  mkdir -p "$work/config" "$work/keys" "$work/app"
  cp "$ZAV_CONFIG_DIR/zav-plugins.v1.json" "$work/config/"
  printf '#!/bin/sh\necho $$ >> "%s"\nexec "%s" "$@" > "%s" 2>&1\n' "$work/app.pids" \
    "$prefix/bin/zav-test-source" "$work/app/source.log" > "$work/app/start"
  chmod 755 "$work/app/start"
  local path args
  path=$(printf %s "$work/app/start" | "$prefix/bin/zav-protect" --key-file "$work/keys/machine.key") &&
    args=$(printf '%s' "--port 0 --colour ff0000 --name \"$app_name\"" |
           "$prefix/bin/zav-protect" --key-file "$work/keys/machine.key") || return 1
  printf '{ "zav": { "networks": { "apps": [ { "name": "%s", "path": "%s", "args": "%s" } ] } } }\n' \
    "$app_name" "$path" "$args" > "$work/config/zav-config.v1.json"
  chmod 644 "$work/config/zav-config.v1.json"
}

# A namespace of our own with a veth pair whose two ends take multicast.
make_namespace() {
  [ "$(id -u)" -eq 0 ] && ip -V > /dev/null 2>&1 || return 1
  ns="zavex$$.$RANDOM"
  ip netns add "$ns" 2> /dev/null || { ns=; return 1; }
  ip -n "$ns" link set lo up &&
    ip -n "$ns" link add va type veth peer name vb &&
    ip -n "$ns" addr add 10.233.0.1/24 dev va &&
    ip -n "$ns" addr add 10.233.1.1/24 dev vb &&
    ip -n "$ns" link set va up &&
    ip -n "$ns" link set vb up
}

name="Examples $$"
if make_namespace; then
  in_ns=(ip netns exec "$ns")
  "${in_ns[@]}" "$prefix/bin/zav-test-source" --port 0 --name "$name" --colour ff0000 > "$work/source.log" 2>&1 &
  pids+=($!)
  source_port "$work/source.log" "${pids[-1]}" > /dev/null || fail "the test source did not start"

  step "list_sources finds the test source by mDNS"
  timeout 30 "${in_ns[@]}" "$list_sources" 15 "$name" > "$work/sources.out" 2>&1 ||
    { cat "$work/sources.out"; fail "list_sources did not list \"$name\""; }
  cat "$work/sources.out"
  # A line of the list: two spaces, the name, a tab, the address.
  listed=$(grep -F "($name)" "$work/sources.out" | tail -n 1)
  address=$(cut -f 2 <<< "$listed")
  full_name=$(cut -f 1 <<< "$listed" | sed 's/^  //')
  [ -n "$address" ] && [ -n "$full_name" ] || fail "no name and address for \"$name\""

  # Each form of source that count_frames' comment offers.
  for source in "$address" "zav://$address" "$full_name"; do check_frames "${in_ns[@]}" "$source"; done

  step "count_frames says why a run got nothing"
  # A name nobody announces, and an application no entry offers, looked for
  # by mDNS inside the namespace, never on the machine's own network.
  for source in "Nowhere $$ (nothing)" "zav-app:NOWHERE%20(nothing%20$$)"; do
    status=0
    (cd "$work" && timeout 20 "${in_ns[@]}" "$count_frames" "$source" 1 1 > "$work/nothing.out" 2>&1) || status=$?
    [ "$status" -eq 1 ] || { cat "$work/nothing.out"; fail "count_frames \"$source\" ended with $status, not 1"; }
    case $source in
      zav-app:*) said="the configured application $source was not connected within 1 s" ;;
      *) said="no source named \"$source\" was found and connected within 1 s" ;;
    esac
    grep -qF "count_frames: $said" "$work/nothing.out" || { cat "$work/nothing.out"; fail "count_frames did not say why"; }
  done

  step "count_frames starts a configured application by the address list_sources prints"
  make_application || fail "the configured application could not be written"
  timeout 30 "${in_ns[@]}" "${app_config[@]}" "$list_sources" 15 "$app_name" > "$work/apps.out" 2>&1 ||
    { cat "$work/apps.out"; fail "list_sources did not list the configured application"; }
  app_address=$(grep -F "($app_name)" "$work/apps.out" | tail -n 1 | cut -f 2)
  case $app_address in
    zav-app:*) ;;
    *) cat "$work/apps.out"; fail "the configured application is listed without a zav-app: address" ;;
  esac
  check_frames "${in_ns[@]}" "${app_config[@]}" "$app_address"
  [ -s "$work/app.pids" ] || fail "the receiver did not start the configured application"
  echo "installed_tree_test: passed"
else
  check_frames "zav://$loopback"  # the address alone ran above
  echo "installed_tree_test: list_sources not run: a network namespace needs root and ip"
  exit 77
fi
