#!/bin/sh
# A program whose units name both the unit's script and its compiled
# resource in Linker_Options, so that the binder file holds both
# references, built with the mingw-w64 gnatmake through the installed tool
# and its adapters: each step at most once per link, none once nothing
# changed (gnatmake -b -l binds and links again), and an icon change
# followed into the object, as --explain tells. (gnatlink is handed the
# object twice, once for each reference, and ld merges the two copies of
# each resource with a warning: the object is what is checked.)
# Usage: both_references_test.sh PREFIX SOURCE_DIR
set -u
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
. "$(dirname "$0")/../support/common.sh"

cd "$work" || exit 1
cat >hello.adb <<'ADA'
with Ada.Text_IO;
with Res;
procedure Hello is
   pragma Linker_Options ("hello.rc");
begin
   Ada.Text_IO.Put_Line ("Hello" & Res.Name);
end Hello;
ADA
cat >res.ads <<'ADA'
package Res is
   pragma Linker_Options ("hello.res");
   Name : constant String := "!";
end Res;
ADA
for file in hello.rc hello.ico hello.manifest version.h; do
    cp "$source_dir/examples/hello/$file" .
done
touch -d '2020-01-01 00:00:00' hello.rc hello.ico hello.manifest version.h
PATH="$prefix/libexec/resweld/windres:$prefix/bin:$PATH"
WINDRES=x86_64-w64-mingw32-windres
export PATH WINDRES

# build [-b -l]: gnatmake through the tool; $out holds the tools it ran.
build() {
    x86_64-w64-mingw32-gnatmake "$@" hello.adb "--GNATLINK=x86_64-w64-mingw32-resweld --explain" \
        >"$work/out" 2>"$work/why" || { cat "$work/out" "$work/why"; fail "gnatmake failed"; }
    out=$(grep -E '^(rc|rcl|res2coff) ' "$work/out")
}

build
[ -n "$out" ] || fail "the first build compiled nothing"
[ "$(printf '%s\n' "$out" | sort | uniq -d)" = "" ] || fail "a step ran twice in one link: $out"
for round in 1 2 3; do
    build -b -l
    [ -z "$out" ] || fail "round $round, nothing changed, compiled: $out $(cat "$work/why")"
done
grep -q '^hello.rbj: fresh: the record describes it; ' "$work/why" || fail "--explain: $(cat "$work/why")"

# A new icon, dated as the old one: the bytes decide.
x86_64-w64-mingw32-windres -J coff -i hello.rbj -O rc >"$work/before.rc" 2>/dev/null
icon_data "$work/before.rc" >"$work/icon.before"
printf '\001\002\003\377' | dd of=hello.ico bs=1 seek=600 conv=notrunc 2>/dev/null
touch -d '2020-01-01 00:00:00' hello.ico
build -b -l
[ -n "$out" ] || fail "the icon change compiled nothing: $(cat "$work/why")"
grep -q ': due: hello.ico changed (its bytes)$' "$work/why" || fail "--explain: $(cat "$work/why")"
[ -f hello.exe ] || fail "no hello.exe"
x86_64-w64-mingw32-windres -J coff -i hello.rbj -O rc >"$work/after.rc" 2>/dev/null
new_icon_carried "$work/hello.ico" "$work/after.rc"
build -b -l
[ -z "$out" ] || fail "after the icon, nothing changed, compiled: $out"

exit $failed
