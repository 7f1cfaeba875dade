#!/bin/sh
# Links real Ada programs with the native gnatmake through resweld.
# Resource-tool doubles wrap their input's bytes into an ELF object, which
# the program prints back, so a program that runs proves that the linker
# got the object that resweld had built.
# Usage: native_link_test.sh RESWELD
set -u
resweld=$1
command -v gnatmake >/dev/null 2>&1 || { echo "gnatmake is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

mkdir tools
cat >tools/tool <<'TOOL'
#!/bin/sh
# rc X.rc writes X.res; rcl -i X.rc -o X.rbj and res2coff -i X.res -o X.rbj
# write an object whose data is their input.
set -e
name=$(basename "$0")
if [ -n "${FAIL_TOOL:-}" ] && [ "$FAIL_TOOL" = "$name" ]; then exit 3; fi
if [ "$name" = rc ]; then
    { printf 'compiled '; cat "$1"; } >"${1%.rc}.res"
    exit 0
fi
dir=$(mktemp -d)
cp "$2" "$dir/payload"
(cd "$dir" && ld -r -z noexecstack -b binary -o payload.o payload)
mv "$dir/payload.o" "$4"
rm -rf "$dir"
TOOL
chmod +x tools/tool
for name in rc rcl res2coff; do ln -s tool "tools/$name"; done
PATH=$work/tools:$PATH
export PATH

# gnatmake runs the link step with its own directory first on PATH; a
# program of these names there would be run instead of the doubles.
gnat_dir=$(dirname "$(command -v gnatmake)")
for name in rc rcl res2coff; do
    [ -e "$gnat_dir/$name" ] && { echo "$gnat_dir/$name would shadow the double"; exit 1; }
done

# main_unit UNIT RESOURCE: an Ada main that names RESOURCE in a linker option
# and prints the bytes the object carries.
main_unit() {
    cat >"$1.adb" <<ADA
with Ada.Text_IO;
with System.Storage_Elements; use System.Storage_Elements;
procedure $1 is
   pragma Linker_Options ("$2");
   First : Character;
   pragma Import (C, First, "_binary_payload_start");
   After : Character;
   pragma Import (C, After, "_binary_payload_end");
   Text : String (1 .. Integer (After'Address - First'Address));
   for Text'Address use First'Address;
   pragma Import (Ada, Text);
begin
   Ada.Text_IO.Put_Line ("payload: " & Text);
end $1;
ADA
    printf 'script of %s' "$1" >"$1.rc"
}

# expect_lines FILE LINE...: each LINE is in FILE, in this order, as a whole line.
expect_lines() {
    file=$1
    shift
    after=0
    for line in "$@"; do
        at=$(grep -n -x -F -- "$line" "$file" | head -n 1 | cut -d: -f1)
        if [ -z "$at" ]; then
            fail "no line '$line' in the output"
        elif [ "$at" -le "$after" ]; then
            fail "line '$line' out of order"
        else
            after=$at
        fi
    done
}

# -g keeps the binder file, so that it can be checked after the link.
echo "== .rc reference, rcl chain"
main_unit rc_unit rc_unit.rc
gnatmake rc_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake failed"
cat out
expect_lines out "$resweld rc_unit.ali -g" "rcl -i rc_unit.rc -o rc_unit.rbj" "gnatlink rc_unit.ali -g"
[ "$(./rc_unit)" = "payload: script of rc_unit" ] || fail "rc_unit printed '$(./rc_unit)'"
grep -q -x -F -- '   --   rc_unit.rbj' 'b~rc_unit.adb' || fail "the binder file does not name rc_unit.rbj"
grep -q 'rc_unit\.rc' 'b~rc_unit.adb' && fail "the binder file still names rc_unit.rc"

echo "== the same after a fresh bind: the object is up to date"
gnatmake -f rc_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake -f failed"
cat out
expect_lines out "$resweld rc_unit.ali -g" "gnatlink rc_unit.ali -g"
grep -q '^rcl ' out && fail "rcl ran for an object that was up to date"
[ "$(./rc_unit)" = "payload: script of rc_unit" ] || fail "rc_unit printed '$(./rc_unit)' after relinking"

echo "== .res reference, rc chain (-largs --RC)"
main_unit res_unit res_unit.res
gnatmake res_unit.adb "--GNATLINK=$resweld" -largs -g --RC >out 2>&1 || fail "gnatmake --RC failed"
cat out
expect_lines out "$resweld res_unit.ali -g --RC" "rc res_unit.rc" \
    "res2coff -i res_unit.res -o res_unit.rbj" "gnatlink res_unit.ali -g"
[ "$(./res_unit)" = "payload: compiled script of res_unit" ] || fail "res_unit printed '$(./res_unit)'"
grep -q -x -F -- '   --   res_unit.rbj' 'b~res_unit.adb' || fail "the binder file does not name res_unit.rbj"

echo "== a failing resource tool stops the link"
main_unit bad_unit bad_unit.rc
FAIL_TOOL=rcl gnatmake bad_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 && fail "gnatmake succeeded"
cat out
expect_lines out "rcl -i bad_unit.rc -o bad_unit.rbj" "Exception name: RESWELD.RUN_ERROR"$(printf '\r') \
    "Message: return code= 3"$(printf '\r')
grep -q '^gnatlink ' out && fail "gnatlink ran after the failure"
[ -e bad_unit ] && fail "bad_unit was linked"
grep -q -x -F -- '   --   bad_unit.rc' 'b~bad_unit.adb' || fail "the binder file was changed"

exit $failed
