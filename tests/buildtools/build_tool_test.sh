#!/bin/sh
# Cross-builds examples/meson, examples/cmake or examples/make (TOOL) with
# Debian's meson or cmake and ninja, or with make, the resource script
# compiled by the installed x86_64-w64-mingw32-resweld-windres with nothing
# listed by hand. Then: a build with nothing changed runs nothing; a change
# to only the icon, only the manifest or only the header compiles the
# script alone and links again, and the new bytes are read back from
# hello.exe. Skipped (77) where the tool, its ninja or the cross tools are
# not installed.
# Usage: build_tool_test.sh PREFIX SOURCE_DIR meson|cmake|make
set -u
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
tool=$3
builder=ninja
[ "$tool" = make ] && builder=
for program in "$tool" $builder x86_64-w64-mingw32-windres x86_64-w64-mingw32-gcc; do
    command -v "$program" >/dev/null 2>&1 || { echo "$program is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"
project=$work/project
exe=$project/build/hello.exe
icon=$project/src/hello.ico
manifest=$project/src/hello.manifest
header=$project/include/version.h
nothing_done='ninja: no work to do.'
case $tool in
meson)
    resource_step='Generating src_hello.rc'
    program_step='Compiling C object'
    link_step='Linking target hello.exe'
    ;;
cmake)
    resource_step='Building RC object'
    program_step='Building C object'
    link_step='Linking C executable hello.exe'
    ;;
make)
    # make echoes the commands themselves.
    resource_step='x86_64-w64-mingw32-resweld-windres --depfile=build/hello.res.o.d'
    program_step='-c -o build/hello.o'
    link_step='-o build/hello.exe'
    nothing_done="make: 'build/hello.exe' is up to date."
    ;;
esac

build() {
    "$source_dir/examples/$tool/build" "$prefix" "$project" >"$work/out" 2>&1
}

# The resources of hello.exe, as windres writes them back.
resources() {
    x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/back.rc" 2>&1 ||
        fail "windres cannot read hello.exe: $(cat "$work/back.rc")"
}

# rebuilt: the last build compiled the script alone and linked again.
rebuilt() {
    cat "$work/out"
    grep -q -F -e "$resource_step" "$work/out" || fail "the script was not compiled again"
    grep -q -F -e "$link_step" "$work/out" || fail "hello.exe was not linked again"
    grep -q -F -e "$program_step" "$work/out" && fail "the program's source was compiled again"
}

# edit FILE SED-SCRIPT: changes FILE's text, a moment after the last build.
edit() {
    sleep 1
    sed -i "$2" "$1"
}

echo "== first build"
build || fail "the build failed: $(cat "$work/out")"
cat "$work/out"
grep -q -F -e "$resource_step" "$work/out" || fail "the script was not compiled"
resources
icon_data "$work/back.rc" >"$work/icon.before"
[ -s "$work/icon.before" ] || fail "hello.exe has no icon"
grep -q -F 'VALUE "FileVersion", "1.0.0.0"' "$work/back.rc" || fail "no version in hello.exe"
grep -q -F "resweld.example.$tool" "$work/back.rc" || fail "no manifest in hello.exe"

echo "== nothing changed"
build || fail "the build failed: $(cat "$work/out")"
cat "$work/out"
grep -q -x -F "$nothing_done" "$work/out" || fail "a build with nothing changed ran something"

echo "== new bytes in the icon alone"
sleep 1
printf '\001\002\003\377\004\005\006\377' | dd of="$icon" bs=1 seek=600 conv=notrunc 2>/dev/null
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
new_icon_carried "$icon" "$work/back.rc"

echo "== the manifest alone"
edit "$manifest" "s/resweld\\.example\\.$tool/resweld.example.changed/"
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
grep -q -F 'resweld.example.changed' "$work/back.rc" || fail "hello.exe kept the old manifest"

echo "== the header alone, found through -I"
edit "$header" 's/"1\.0\.0\.0"/"1.0.1.0"/'
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
grep -q -F 'VALUE "FileVersion", "1.0.1.0"' "$work/back.rc" || fail "hello.exe kept the old version.h"

echo "== nothing changed, again"
build || fail "the build failed: $(cat "$work/out")"
cat "$work/out"
grep -q -x -F "$nothing_done" "$work/out" || fail "a build with nothing changed ran something"

exit $failed
