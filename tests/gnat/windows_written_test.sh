#!/bin/sh
# A project written on Windows, cross-built unchanged with real windres
# through an installed resweld (FORM rcl: gnatmake, the rcl adapter) or
# through gprbuild and x86_64-w64-mingw32-resweld-windres --depfile (FORM
# gprbuild). Laid out as the GWindows samples lay theirs: the script in
# src/ includes <Windows.h> (the file is windows.h), "..\resources\x.h"
# (which includes "Ids.h" for its neighbour ids.h) and "Version.h" for
# version.h, and names
# "..\\resources\\app.ico", ".\\manifest.xml" and "Res\\Data.bin". It must
# build; a change to each of those files alone must rebuild the resources
# and link again, the program carrying the new bytes; nothing but the
# object and its record may be left beside the sources. Last, a name with
# two candidates that differ only in letter case fails as windres alone
# fails, with its message. Skipped (77) where the tools are not installed.
# Usage: windows_written_test.sh PREFIX rcl|gprbuild
set -u
prefix=$(cd "$1" && pwd)
form=$2
tools="x86_64-w64-mingw32-windres"
[ "$form" = rcl ] && tools="$tools x86_64-w64-mingw32-gnatmake" || tools="$tools gprbuild x86_64-w64-mingw32-gcc"
for tool in $tools; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"
project=$work/project
src=$project/src
res=$project/resources
mkdir -p "$src/Res" "$res"
cp "$(dirname "$0")/../../examples/hello/hello.ico" "$res/app.ico"
printf '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"><assemblyIdentity name="sample.one"/></assembly>\n' >"$src/manifest.xml"
printf 'data one' >"$src/Res/Data.bin"
printf '#define IDS_NAME 7\n#include "Ids.h"\n' >"$res/x.h"
printf '#define NAME_TEXT "name one"\n' >"$res/ids.h"
printf '#define VERSION_TEXT "version one"\n' >"$src/version.h"
cat >"$src/app.rc" <<'RC'
#include <Windows.h>
#include "..\resources\x.h"
#include "Version.h"
1 ICON "..\\resources\\app.ico"
1 24 ".\\manifest.xml"
2 RCDATA "Res\\Data.bin"
STRINGTABLE
BEGIN
  IDS_NAME, NAME_TEXT
  8, VERSION_TEXT
END
RC
sources="app.rc manifest.xml version.h Res Res/Data.bin"

if [ "$form" = rcl ]; then
    exe=$src/app.exe
    object=app.rbj
    printf 'with Ada.Text_IO;\nprocedure App is\n   pragma Linker_Options ("app.rc");\nbegin\n   Ada.Text_IO.Put_Line ("app");\nend App;\n' >"$src/app.adb"
    sources="$sources app.adb"
    # The object and its record; the rest is gnatmake's.
    made="app.rbj app.rbj.d app.ali app.o app.exe"
    build() {
        (cd "$src" &&
            PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH" WINDRES=x86_64-w64-mingw32-windres \
                x86_64-w64-mingw32-gnatmake -b -l app.adb --GNATLINK=x86_64-w64-mingw32-resweld) \
            >"$work/out" 2>&1
    }
    first_build() {
        (cd "$src" &&
            PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH" WINDRES=x86_64-w64-mingw32-windres \
                x86_64-w64-mingw32-gnatmake app.adb --GNATLINK=x86_64-w64-mingw32-resweld) \
            >"$work/out" 2>&1
    }
    rebuilt() { grep -q -x -F 'rcl -i app.rc -o app.rbj' "$work/out"; }
    # The object as if built long ago, so that any file edited now is newer.
    before_change() { touch -d "@$(($(date +%s) - 60))" "$src/app.rbj"; }
else
    exe=$project/app.exe
    object=obj/app.coff
    printf 'int main(void) { return 0; }\n' >"$src/main.c"
    sources="$sources main.c"
    made=
    cat >"$project/app.gpr" <<'GPR'
project App is
   for Languages use ("C", "WinRes");
   for Source_Dirs use ("src");
   for Object_Dir use "obj";
   for Exec_Dir use ".";
   for Main use ("main.c");
   package Builder is
      for Executable ("main.c") use "app";
   end Builder;
   package Compiler is
      for Driver ("WinRes") use "x86_64-w64-mingw32-resweld-windres";
      for Dependency_Switches ("WinRes") use ("--depfile=");
      for Include_Switches ("WinRes") use ("-I");
   end Compiler;
end App;
GPR
    build() {
        (cd "$project" && PATH="$prefix/bin:$PATH" \
            gprbuild --db "$prefix/share/resweld/gprconfig" --target=x86_64-w64-mingw32 -P app.gpr) \
            >"$work/out" 2>&1
    }
    first_build() { build; }
    rebuilt() { grep -q -F '[WinRes]' "$work/out" && grep -q -F '[link]' "$work/out"; }
    # gprbuild's stamps are whole seconds.
    before_change() { sleep 1; }
fi

# The block of one resource type in windres's listing of FILE.
block() {
    sed -n "/Type: $2/,/^END/p" "$1"
}

# The program's resources, each type beside the same type of a script that
# names every file by its absolute name, compiled by windres alone.
check_resources() {
    x86_64-w64-mingw32-windres -i "$exe" -O rc >"$work/back.rc" 2>&1 ||
        { fail "windres cannot read the program: $(cat "$work/back.rc")"; return; }
    cat >"$work/want.rc" <<RC
1 ICON "$res/app.ico"
1 24 "$src/manifest.xml"
2 RCDATA "$src/Res/Data.bin"
RC
    x86_64-w64-mingw32-windres -i "$work/want.rc" -o "$work/want.o" &&
        x86_64-w64-mingw32-windres -J coff -i "$work/want.o" -O rc >"$work/want.back.rc" ||
        { fail "windres alone cannot read the files"; return; }
    for type in icon 24 rcdata; do
        block "$work/back.rc" "$type" >"$work/got.$type"
        block "$work/want.back.rc" "$type" >"$work/want.$type"
        [ -s "$work/want.$type" ] || fail "no $type in the reference"
        cmp -s "$work/got.$type" "$work/want.$type" || fail "the program's $type is not that of the files"
    done
    name=$(sed -n 's/^#define NAME_TEXT //p' "$res/ids.h")
    version=$(sed -n 's/^#define VERSION_TEXT //p' "$src/version.h")
    id=$(sed -n 's/^#define IDS_NAME //p' "$res/x.h")
    grep -q -x -F "  $id, $name" "$work/back.rc" || fail "no string $id, $name in the program"
    grep -q -x -F "  8, $version" "$work/back.rc" || fail "no string 8, $version in the program"
}

# Beside the sources only what the build makes, and no scratch file anywhere.
check_tree() {
    left=$(find "$project" -name '*.resweld-*')
    [ -z "$left" ] || fail "left behind: $left"
    [ "$(cd "$res" && ls -A | sort | tr '\n' ' ')" = "app.ico ids.h x.h " ] ||
        fail "resources/ holds $(ls -A "$res")"
    want=$(printf '%s\n' $sources $made | sort | tr '\n' ' ')
    got=$(cd "$src" && find . -mindepth 1 | sed 's|^\./||' | sort | tr '\n' ' ')
    [ "$got" = "$want" ] || fail "src/ holds $got, not $want"
    [ -f "$project/$object" ] || [ -f "$src/$object" ] || fail "no $object"
}

echo "== $form: first build"
first_build || fail "the build failed: $(cat "$work/out")"
cat "$work/out"
check_resources
check_tree
record=$src/app.rbj.d
[ "$form" = rcl ] || record=$project/obj/app.d
for file in "$src/app.rc" "$res/x.h" "$res/ids.h" "$src/version.h" "$res/app.ico" "$src/manifest.xml" "$src/Res/Data.bin"; do
    listed=no
    for name in $(sed 's/^[^:]*://; s/\\$//' "$record"); do
        [ "$(readlink -f "$name")" = "$(readlink -f "$file")" ] && listed=yes
        case $name in *resweld-*) fail "$record names a scratch file: $name" ;; esac
    done
    [ $listed = yes ] || fail "$record does not list $file: $(cat "$record")"
done

# change WHAT COMMAND...: changes one file alone, builds, and checks.
change() {
    what=$1
    shift
    echo "== $form: $what alone"
    before_change
    "$@"
    build || fail "the build failed after a change to $what: $(cat "$work/out")"
    cat "$work/out"
    rebuilt || fail "a change to $what rebuilt nothing"
    check_resources
    check_tree
}
change "..\\resources\\x.h" sed -i 's/IDS_NAME 7/IDS_NAME 9/' "$res/x.h"
change "Ids.h, as x.h names it" sed -i 's/name one/name two/' "$res/ids.h"
change "Version.h" sed -i 's/version one/version two/' "$src/version.h"
change "..\\\\resources\\\\app.ico" sh -c "printf '\\001\\002\\003\\377' | dd of='$res/app.ico' bs=1 seek=600 conv=notrunc 2>/dev/null"
change ".\\\\manifest.xml" sed -i 's/sample\.one/sample.two/' "$src/manifest.xml"
change "Res\\\\Data.bin" sh -c "printf 'data two' >'$src/Res/Data.bin'"

echo "== $form: nothing changed"
build || fail "the build failed: $(cat "$work/out")"
rebuilt && fail "a build with nothing changed rebuilt the resources: $(cat "$work/out")"

echo "== two names that differ only in letter case, none exact: no guess"
mv "$res/app.ico" "$res/App.ico"
cp "$res/App.ico" "$res/APP.ICO"
before_change
touch "$src/app.rc"
build && fail "a build with two candidates for app.ico succeeded"
cat "$work/out"
printf '1 ICON "..\\\\resources\\\\app.ico"\n' >"$work/alone.rc"
(cd "$src" && x86_64-w64-mingw32-windres -i "$work/alone.rc" -o "$work/alone.o") >"$work/alone" 2>&1
grep -F "can't open icon file" "$work/alone" >"$work/alone.line" || fail "windres alone did not fail so: $(cat "$work/alone")"
grep -q -F "$(cat "$work/alone.line")" "$work/out" || fail "the message is not windres's: $(cat "$work/out")"

exit $failed
