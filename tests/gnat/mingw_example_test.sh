#!/bin/sh
# Cross-builds the bundled example with mingw-w64 through an installed
# resweld and its windres adapters, and reads the resources back from
# hello.exe. With --RC the rc chain makes the object, else the rcl one.
# Usage: mingw_example_test.sh PREFIX BUILD_DIR SOURCE_DIR [--RC]
set -u
prefix=$1
build_dir=$(cd "$2" && pwd)
source_dir=$3
chain=${4:-}
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# build WORDS...: builds the example and checks the lines it printed.
build() {
    "$source_dir/examples/hello/build" "$prefix" "$work/hello" $chain >"$work/out" 2>&1 ||
        fail "the build failed"
    cat "$work/out"
    grep -E '^(rc|rcl|res2coff|gnatlink) ' "$work/out" >"$work/echo"
    printf '%s\n' "$@" | cmp -s - "$work/echo" || fail "echo lines: $(cat "$work/echo")"
}

echo "== first build"
if [ "$chain" = --RC ]; then
    build "rc hello.rc" "res2coff -i hello.res -o hello.rbj" "gnatlink hello.ali"
else
    build "rcl -i hello.rc -o hello.rbj" "gnatlink hello.ali"
fi
exe=$work/hello/hello.exe
x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "hello.exe is no PE"
x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.rsrc ' || fail "hello.exe has no .rsrc"
x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/back.rc" || fail "windres cannot read hello.exe"
for value in '"CompanyName", "resweld example"' '"FileDescription", "Hello, linked through resweld"' \
    '"FileVersion", "1.0.0.0"' '"ProductName", "resweld hello"'; do
    grep -q -F "VALUE $value" "$work/back.rc" || fail "no VALUE $value in the resources"
done
grep -q -F '/* Type: group icon' "$work/back.rc" || fail "no icon in the resources"

echo "== second build: hello.rbj is up to date"
build "gnatlink hello.ali"

# The prefix is kept in the build tree: wine takes seconds to make one.
wine=$(command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -n "$wine" ]; then
    echo "== hello.exe under wine"
    WINEPREFIX=$build_dir/example-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$wine" "$exe" >"$work/run" 2>&1 </dev/null || fail "hello.exe failed under wine"
    cat "$work/run"
    tr -d '\r' <"$work/run" | grep -q -x -F 'Hello from an Ada program with a version resource.' ||
        fail "hello.exe did not greet"
fi

exit $failed
