#!/bin/sh
# The GNAT description installed under PREFIX/share/resweld/gprconfig, given
# to gprconfig and gprbuild with --db: the mingw GNAT is found, with the run
# time that its gnatls names, and the native GNAT still builds and runs a
# program. Skipped (77) where gprbuild or the native GNAT is not installed;
# the cross checks need the mingw GNAT.
# Usage: knowledge_base_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
for tool in gprbuild gprconfig gnatls; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"
db=$prefix/share/resweld/gprconfig
[ -f "$db/gnat.xml" ] || fail "no gnat.xml in $db"

# The run-time directory a gnatls names: the parent of its adainclude.
runtime_of() {
    "$1" -v | sed -n 's|^   \(/.*\)/adainclude/*$|\1/|p' | head -n 1
}
# The Runtime_Dir of a configuration project.
runtime_in() {
    sed -n 's/^ *for Runtime_Dir *("Ada") use "\(.*\)";/\1/p' "$1"
}

echo "== native Ada"
(cd "$work" && gprconfig --db "$db" --batch --config=Ada -o native.cgpr) >"$work/out" 2>&1 ||
    fail "gprconfig found no native Ada: $(cat "$work/out")"
[ "$(runtime_in "$work/native.cgpr")" = "$(runtime_of gnatls)" ] ||
    fail "native run time: $(runtime_in "$work/native.cgpr"), gnatls: $(runtime_of gnatls)"
mkdir -p "$work/native"
printf 'with Ada.Text_IO;\nprocedure Main is\nbegin\n   Ada.Text_IO.Put_Line ("native Ada");\nend Main;\n' \
    >"$work/native/main.adb"
printf 'project Native is\n   for Main use ("main.adb");\n   for Object_Dir use "obj";\nend Native;\n' \
    >"$work/native/native.gpr"
(cd "$work/native" && gprbuild --db "$db" -P native.gpr) >"$work/out" 2>&1 ||
    fail "gprbuild could not build native Ada: $(cat "$work/out")"
[ "$("$work/native/obj/main" 2>&1)" = "native Ada" ] || fail "the native program did not run"

if command -v x86_64-w64-mingw32-gnatls >/dev/null 2>&1; then
    echo "== the mingw GNAT"
    (cd "$work" && gprconfig --db "$db" --show-targets) >"$work/targets" 2>&1 ||
        fail "gprconfig --show-targets failed: $(cat "$work/targets")"
    cat "$work/targets"
    grep -q -i 'windows\|mingw' "$work/targets" || fail "no Windows target among those shown"
    (cd "$work" && gprconfig --db "$db" --batch --target=x86_64-w64-mingw32 --config=Ada -o cross.cgpr) \
        >"$work/out" 2>&1 || fail "gprconfig found no Ada for x86_64-w64-mingw32: $(cat "$work/out")"
    want=$(runtime_of x86_64-w64-mingw32-gnatls)
    case $want in
    */x86_64-w64-mingw32/*) ;;
    *) fail "x86_64-w64-mingw32-gnatls names the run time $want" ;;
    esac
    [ "$(runtime_in "$work/cross.cgpr")" = "$want" ] ||
        fail "cross run time: $(runtime_in "$work/cross.cgpr"), gnatls: $want"
fi

exit $failed
