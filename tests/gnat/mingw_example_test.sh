#!/bin/sh
# Cross-builds the bundled example with mingw-w64 in one gnatmake command,
# through an installed x86_64-w64-mingw32-resweld and its windres adapters,
# and reads the resources back from hello.exe. Then relinks after changing
# only the header the script includes, then only the icon, then only the
# manifest: each time the .exe must carry the change; a change to a file in
# an #if branch the build does not take relinks nothing, and a link with
# nothing changed runs no tool and reads the compile's record once.
# With --RC or --RCL resweld gets that switch (gnatmake -largs), and with
# --RC the rc chain makes the object. WINDRES is the windres the adapters
# run (x86_64-w64-mingw32-windres unless given; "-" for no switch before
# it): the first object must be the one that windres alone makes.
# Usage: mingw_example_test.sh PREFIX BUILD_DIR SOURCE_DIR [--RC | --RCL | -] [WINDRES]
set -u
prefix=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
source_dir=$3
chain=${4:-}
[ "$chain" != - ] || chain=
windres=${5:-x86_64-w64-mingw32-windres}
export WINDRES="$windres"
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres "$windres"; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"
hello=$work/hello
exe=$hello/hello.exe
link_line="x86_64-w64-mingw32-gnatlink hello.ali"
# The switch for resweld, and the echo lines of a resource rebuild with it.
switch=
[ -z "$chain" ] || switch="-largs $chain"
if [ "$chain" = --RC ]; then
    rebuild="rc hello.rc
res2coff -i hello.res -o hello.rbj"
else
    rebuild="rcl -i hello.rc -o hello.rbj"
fi

# check_echo WORDS...: the tool lines of the last build's output are these.
check_echo() {
    cat "$work/out"
    grep -E '^(rc|rcl|res2coff|[a-z0-9_]+-w64-mingw32-gnatlink|gnatlink) ' "$work/out" >"$work/echo"
    printf '%s\n' "$@" | cmp -s - "$work/echo" || fail "echo lines: $(cat "$work/echo")"
}

# relink WORDS...: binds and links again (gnatmake -b -l: no Ada unit has
# changed, so plain gnatmake would find hello.exe up to date).
relink() {
    (cd "$hello" &&
        PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH" \
            x86_64-w64-mingw32-gnatmake -b -l hello.adb --GNATLINK=x86_64-w64-mingw32-resweld $switch) \
        >"$work/out" 2>&1 || fail "the relink failed"
    check_echo "$@"
}

# The exe's resources as windres writes them back.
resources() {
    x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/back.rc" || fail "windres cannot read hello.exe"
}

# The data of the first RT_ICON resource of a windres listing.
icon_data() {
    sed -n '/RT_ICON/,/^END/p' "$1" | grep '^  0x'
}

# The object as if built long ago, so that any file edited now is newer at
# the two-second grain.
age_object() {
    touch -d "@$(($(date +%s) - 60))" "$hello/hello.rbj"
}

# The sources older still, so that only what is changed next counts.
age_sources() {
    (cd "$hello" && touch -d "@$(($(date +%s) - 120))" hello.rc version.h hello.ico hello.manifest "$@")
    age_object
}

# The record of the compile that read hello.rc.
if [ "$chain" = --RC ]; then
    record=$hello/hello.res.d
    target=hello.res
else
    record=$hello/hello.rbj.d
    target=hello.rbj
fi

echo "== first build, one command"
"$source_dir/examples/hello/build" "$prefix" "$hello" $switch >"$work/out" 2>&1 ||
    fail "the build failed"
check_echo "$rebuild" "$link_line"
x86_64-w64-mingw32-objdump -f "$exe" | grep -q 'file format pei-x86-64' || fail "hello.exe is no PE"
x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.rsrc ' || fail "hello.exe has no .rsrc"
resources
for value in '"CompanyName", "resweld example"' '"FileDescription", "Hello, linked through resweld"' \
    '"FileVersion", "1.0.0.0"' '"ProductName", "resweld hello"'; do
    grep -q -F "VALUE $value" "$work/back.rc" || fail "no VALUE $value in the resources"
done
grep -q -F '/* Type: group icon' "$work/back.rc" || fail "no icon in the resources"
grep -q -F 'resweld.example.hello' "$work/back.rc" || fail "no manifest in the resources"
icon_data "$work/back.rc" >"$work/icon.before"
if [ "$chain" != --RC ]; then
    (cd "$hello" && "$windres" -i hello.rc -O coff -o "$work/alone.rbj") ||
        fail "$windres alone cannot compile hello.rc"
    cmp -s "$work/alone.rbj" "$hello/hello.rbj" || fail "hello.rbj is not the object $windres alone makes"
fi

echo "== relink: hello.rbj is up to date"
relink "$link_line"

echo "== relink after a new version string in version.h alone"
age_object
sed -i 's/"1\.0\.0\.0"/"1.0.1.0"/' "$hello/version.h"
relink "$rebuild" "$link_line"
resources
grep -q -F 'VALUE "FileVersion", "1.0.1.0"' "$work/back.rc" || fail "hello.exe kept the old version"

echo "== relink after new bytes in hello.ico alone"
age_object
cp -p "$hello/hello.ico" "$work/old.ico"
printf '\001\002\003\377\004\005\006\377' | dd of="$hello/hello.ico" bs=1 seek=600 conv=notrunc 2>/dev/null
cmp -s "$work/old.ico" "$hello/hello.ico" && fail "the icon's bytes did not change"
relink "$rebuild" "$link_line"
resources
icon_data "$work/back.rc" >"$work/icon.after"
echo '1 ICON "hello.ico"' >"$hello/icon_only.rc"
x86_64-w64-mingw32-windres -i "$hello/icon_only.rc" -O rc >"$work/icon_only.rc" || fail "windres cannot read the new icon"
icon_data "$work/icon_only.rc" >"$work/icon.want"
cmp -s "$work/icon.before" "$work/icon.after" && fail "hello.exe kept the old icon"
cmp -s "$work/icon.want" "$work/icon.after" || fail "hello.exe does not carry the new icon"

echo "== the record lists what windres read, by absolute names"
want="$target: $hello/hello.rc $hello/version.h $hello/hello.ico $hello/hello.manifest"
[ "$(head -n 1 "$record")" = "$want" ] || fail "$record holds: $(cat "$record")"
grep -q '^# resweld compile record ' "$record" || fail "$record does not describe the compile whole"

echo "== relink after a change to hello.manifest alone"
age_object
sed -i 's/resweld\.example\.hello/resweld.example.hello.changed/' "$hello/hello.manifest"
relink "$rebuild" "$link_line"
resources
grep -q -F 'resweld.example.hello.changed' "$work/back.rc" || fail "hello.exe kept the old manifest"

echo "== a file in an #if branch the build does not take"
printf '#ifdef NOT_DEFINED\n2 ICON "unused.ico"\n#endif\n' >>"$hello/hello.rc"
cp "$hello/hello.ico" "$hello/unused.ico"
age_sources unused.ico
touch "$hello/hello.rc"
relink "$rebuild" "$link_line"
age_sources unused.ico
touch "$hello/unused.ico"
relink "$link_line"
# A touch alone leaves the bytes that were compiled: nothing to do. New
# bytes, with the time stamp older than the object's, compile again.
age_sources
touch "$hello/version.h"
relink "$link_line"
echo >>"$hello/version.h"
touch -d "@$(($(date +%s) - 120))" "$hello/version.h"
relink "$rebuild" "$link_line"

echo "== third relink: nothing changed, the record read once"
if command -v strace >/dev/null 2>&1; then
    # LeakSanitizer cannot work under ptrace, in a sanitized build.
    (cd "$hello" &&
        PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH" \
            ASAN_OPTIONS=detect_leaks=0 strace -f -qq -e trace=openat -o "$work/trace" \
            x86_64-w64-mingw32-gnatmake -b -l hello.adb --GNATLINK=x86_64-w64-mingw32-resweld $switch) \
        >"$work/out" 2>&1 || fail "the relink failed"
    check_echo "$link_line"
    opens=$(grep -c "openat(AT_FDCWD, \"$(basename "$record")\"" "$work/trace")
    [ "$opens" = 1 ] || fail "the record was opened $opens times"
else
    relink "$link_line"
fi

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
