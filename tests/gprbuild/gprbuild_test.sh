#!/bin/sh
# Cross-builds a project with real gprbuild, its resource script compiled by
# the installed x86_64-w64-mingw32-resweld-windres: LANGUAGE ada builds the
# example in examples/gprbuild (Ada, with the knowledge-base file), c a C
# program whose script and icon have a blank in their names, its project
# giving the dependency switch in gprbuild's two-argument form. Then: a build
# with nothing changed compiles and links nothing; a change to only the
# icon, only a header (beside the script, or in another source directory,
# found through -I) or only the manifest compiles the script alone and
# links again, and the new bytes are read back from the program. The script
# includes <windows.h> throughout. Last, where wine is installed, the
# program runs and greets, with the wine prefix kept in BUILD_DIR. Skipped (77) where gprbuild or the cross tools
# are not installed.
# Usage: gprbuild_test.sh PREFIX SOURCE_DIR BUILD_DIR ada|c
set -u
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
build_dir=$(cd "$3" && pwd)
language=$4
for tool in gprbuild x86_64-w64-mingw32-windres x86_64-w64-mingw32-gcc; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
[ "$language" = c ] || command -v x86_64-w64-mingw32-gnatls >/dev/null 2>&1 ||
    { echo "the mingw GNAT is not installed"; exit 77; }

. "$(dirname "$0")/../support/common.sh"
project=$work/project
exe=$project/hello.exe

if [ "$language" = ada ]; then
    script=hello.rc
    icon=$project/src/hello.ico
    manifest=$project/src/hello.manifest
    near_header=
    far_header=$project/include/version.h
    compiler_line='[Ada]'
    greeting='Hello from an Ada program built by gprbuild.'
    build() {
        "$source_dir/examples/gprbuild/build" "$prefix" "$project" >"$work/out" 2>&1
    }
else
    script="my app.rc"
    icon="$project/src/app icon.ico"
    manifest=$project/inc/app.manifest
    near_header=$project/src/names.h
    far_header=$project/inc/version.h
    compiler_line='[C]'
    greeting='Hello from C.'
    mkdir -p "$project/src" "$project/inc"
    cp "$source_dir/examples/gprbuild/src/hello.ico" "$icon"
    cp "$source_dir/examples/gprbuild/src/hello.manifest" "$manifest"
    printf '#define NAME_TEXT "hello in C"\n' >"$near_header"
    printf '#define VERSION_TEXT "1.0.0"\n' >"$far_header"
    printf '#include <stdio.h>\nint main(void) { puts("Hello from C."); return 0; }\n' >"$project/src/main.c"
    cat >"$project/src/$script" <<'RC'
#include <windows.h>
#include "names.h"
#include "version.h"
1 ICON "app icon.ico"
1 RT_MANIFEST "app.manifest"
STRINGTABLE
BEGIN
  1, NAME_TEXT
  2, VERSION_TEXT
END
RC
    cat >"$project/hello.gpr" <<'GPR'
project Hello is
   for Languages use ("C", "WinRes");
   for Source_Dirs use ("src", "inc");
   for Object_Dir use "obj";
   for Exec_Dir use ".";
   for Main use ("main.c");
   package Builder is
      for Executable ("main.c") use "hello";
   end Builder;
   package Compiler is
      for Driver ("WinRes") use "x86_64-w64-mingw32-resweld-windres";
      for Dependency_Switches ("WinRes") use ("--depfile", "");
      for Include_Switches ("WinRes") use ("-I");
   end Compiler;
end Hello;
GPR
    build() {
        (cd "$project" && PATH="$prefix/bin:$PATH" gprbuild --target=x86_64-w64-mingw32 -P hello.gpr) \
            >"$work/out" 2>&1
    }
fi

# The resources of hello.exe, as windres writes them back.
resources() {
    x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/back.rc" 2>&1 ||
        fail "windres cannot read hello.exe: $(cat "$work/back.rc")"
}

# The lines of gprbuild's output that name a compile or a link.
steps() {
    grep '^   \[' "$work/out" | grep -v '^   \[\(archive\|index\|mkdir\)\]' | sed 's/  */ /g'
}

# rebuilt: the last build compiled the script alone and linked again.
rebuilt() {
    cat "$work/out"
    want=" [WinRes] $script"
    steps >"$work/steps"
    grep -q -x -F "$want" "$work/steps" || fail "the script was not compiled again"
    grep -q '^ \[link\]' "$work/steps" || fail "hello.exe was not linked again"
    grep -q -F "$compiler_line" "$work/steps" && fail "a program source was compiled again"
}

# up_to_date: the last build compiled and linked nothing.
up_to_date() {
    cat "$work/out"
    [ -z "$(steps)" ] || fail "a build with nothing changed ran: $(steps)"
    grep -q -F '"hello.exe" up to date' "$work/out" || fail "gprbuild did not find hello.exe up to date"
}

# edit FILE SED-SCRIPT: changes FILE's text. gprbuild's time stamps are
# whole seconds, and an object made in the second of the last link would not
# count as newer than the program: the change comes a second later.
edit() {
    sleep 1
    sed -i "$2" "$1"
}

echo "== first build"
build || fail "the build failed: $(cat "$work/out")"
cat "$work/out"
steps | grep -q -x -F " [WinRes] $script" || fail "the script was not compiled"
x86_64-w64-mingw32-objdump -h "$exe" | grep -q ' \.rsrc ' || fail "hello.exe has no .rsrc"
resources
icon_data "$work/back.rc" >"$work/icon.before"
[ -s "$work/icon.before" ] || fail "hello.exe has no icon"
if [ "$language" = ada ]; then
    grep -q -F 'VALUE "FileVersion", "1.0.0.0"' "$work/back.rc" || fail "no version in hello.exe"
else
    grep -q -F '"hello in C"' "$work/back.rc" && grep -q -F '"1.0.0"' "$work/back.rc" ||
        fail "no strings in hello.exe"
fi
grep -q -F 'resweld.example.gprbuild' "$work/back.rc" || fail "no manifest in hello.exe"

echo "== nothing changed"
build || fail "the build failed: $(cat "$work/out")"
up_to_date

echo "== new bytes in the icon alone"
sleep 1
printf '\001\002\003\377\004\005\006\377' | dd of="$icon" bs=1 seek=600 conv=notrunc 2>/dev/null
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
new_icon_carried "$icon" "$work/back.rc"

echo "== a header in another source directory alone, found through -I"
if [ "$language" = ada ]; then
    edit "$far_header" 's/"1\.0\.0\.0"/"1.0.1.0"/'
    new='VALUE "FileVersion", "1.0.1.0"'
else
    edit "$far_header" 's/"1\.0\.0"/"1.0.1"/'
    new='"1.0.1"'
fi
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
grep -q -F "$new" "$work/back.rc" || fail "hello.exe kept the old text of $(basename "$far_header")"

if [ -n "$near_header" ]; then
    echo "== the header beside the script alone"
    edit "$near_header" 's/hello in C/hello again/'
    build || fail "the build failed: $(cat "$work/out")"
    rebuilt
    resources
    grep -q -F '"hello again"' "$work/back.rc" || fail "hello.exe kept the old text of names.h"
fi

echo "== the manifest alone"
edit "$manifest" 's/resweld\.example\.gprbuild/resweld.example.changed/'
build || fail "the build failed: $(cat "$work/out")"
rebuilt
resources
grep -q -F 'resweld.example.changed' "$work/back.rc" || fail "hello.exe kept the old manifest"

echo "== nothing changed, again"
build || fail "the build failed: $(cat "$work/out")"
up_to_date

wine=$(command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
if [ -n "$wine" ]; then
    echo "== hello.exe under wine"
    WINEPREFIX=$build_dir/example-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
        "$wine" "$exe" >"$work/run" 2>&1 </dev/null || fail "hello.exe failed under wine: $(cat "$work/run")"
    tr -d '\r' <"$work/run" | grep -q -x -F "$greeting" || fail "hello.exe did not greet: $(cat "$work/run")"
fi

exit $failed
