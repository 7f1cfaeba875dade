#!/bin/sh
# Links real Ada programs with the native gnatmake through resweld.
# Resource-tool doubles wrap their input's bytes into an ELF object, which
# the program prints back, so a program that runs proves that the linker
# got the object that resweld had built.
# Usage: native_link_test.sh RESWELD PROGRAM...
# where the programs are the resource tools of the chains' table.
set -u
resweld=$1
shift
programs=$*
command -v gnatmake >/dev/null 2>&1 || { echo "gnatmake is not installed"; exit 77; }

. "$(dirname "$0")/../support/common.sh"
cd "$work" || exit 1

mkdir tools
cat >tools/tool <<'TOOL'
#!/bin/sh
# rc X.rc and rcl -i X.rc -r X.res write X.res, the script's bytes after
# "compiled "; rcl -i X.rc -o X.rbj and res2coff -i X.res -o X.rbj write an
# object whose data is their input. rcl -i X.rc -o X.rbj also reads X.dat
# when there is one, into the object after the script, and records what it
# read in X.rbj.d, as the windres adapter does.
set -e
name=$(basename "$0")
if [ -n "${FAIL_TOOL:-}" ] && [ "$FAIL_TOOL" = "$name" ]; then exit 3; fi
if [ "$name" = rc ]; then
    { printf 'compiled '; cat "$1"; } >"${1%.rc}.res"
    exit 0
fi
if [ "$name" = rcl ] && [ "$3" = -r ]; then
    { printf 'compiled '; cat "$2"; } >"$4"
    exit 0
fi
dir=$(mktemp -d)
cp "$2" "$dir/payload"
if [ "$name" = rcl ]; then
    record="$4: $(pwd)/$2"
    if [ -f "${2%.rc}.dat" ]; then
        cat "${2%.rc}.dat" >>"$dir/payload"
        record="$record $(pwd)/${2%.rc}.dat"
    fi
fi
(cd "$dir" && ld -r -z noexecstack -b binary -o payload.o payload)
mv "$dir/payload.o" "$4"
rm -rf "$dir"
# After the object, as the adapter writes it: a record older than its
# object does not count.
if [ -n "${record:-}" ]; then echo "$record" >"$4.d"; fi
TOOL
chmod +x tools/tool
for name in $programs; do ln -s tool "tools/$name"; done
PATH=$work/tools:$PATH
export PATH

# gnatmake runs the link step with its own directory first on PATH; a
# program of these names there would be run instead of the doubles.
gnat_dir=$(dirname "$(command -v gnatmake)")
for name in $programs; do
    [ -e "$gnat_dir/$name" ] && { echo "$gnat_dir/$name would shadow the double"; exit 1; }
done

# payload_main FILE UNIT RESOURCE [WITHS]: FILE.adb, an Ada main procedure
# UNIT that names RESOURCE in a linker option and prints the bytes the
# object carries; WITHS, when given, is a context clause put before it.
payload_main() {
    cat >"$1.adb" <<ADA
with Ada.Text_IO;
with System.Storage_Elements; use System.Storage_Elements;
${4:-}
procedure $2 is
   pragma Linker_Options ("$3");
   First : Character;
   pragma Import (C, First, "_binary_payload_start");
   After : Character;
   pragma Import (C, After, "_binary_payload_end");
   Text : String (1 .. Integer (After'Address - First'Address));
   for Text'Address use First'Address;
   pragma Import (Ada, Text);
begin
   Ada.Text_IO.Put_Line ("payload: " & Text);
end $2;
ADA
}

# main_unit UNIT RESOURCE: an Ada main that names RESOURCE in a linker option
# and prints the bytes the object carries, with its script UNIT.rc.
main_unit() {
    payload_main "$1" "$1" "$2"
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

# Each of the following programs is built in a directory of its own.
# in_dir DIR: makes DIR and goes there.
in_dir() {
    cd "$work" && mkdir -p "$1" && cd "$1" || exit 1
}

echo "== a child unit as the main: gnatbind writes b~parent-child.adb"
in_dir child
printf 'package Parent is\nend Parent;\n' >parent.ads
payload_main parent-child Parent.Child parent-child.rc
printf 'script of the child' >parent-child.rc
gnatmake parent-child.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake of the child unit failed"
cat out
expect_lines out "$resweld parent-child.ali -g" "rcl -i parent-child.rc -o parent-child.rbj" \
    "gnatlink parent-child.ali -g"
[ "$(./parent-child)" = "payload: script of the child" ] || fail "parent-child printed '$(./parent-child)'"
grep -q -x -F -- '   --   parent-child.rbj' 'b~parent-child.adb' || fail "b~parent-child.adb does not name the object"

echo "== a main in a file of another name (pragma Source_File_Name)"
in_dir renamed
echo 'pragma Source_File_Name (Hello, Body_File_Name => "main_prog.adb");' >gnat.adc
payload_main main_prog Hello main_prog.rc
printf 'script of main_prog' >main_prog.rc
gnatmake main_prog.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake of main_prog failed"
cat out
expect_lines out "rcl -i main_prog.rc -o main_prog.rbj" "gnatlink main_prog.ali -g"
[ "$(./main_prog)" = "payload: script of main_prog" ] || fail "main_prog printed '$(./main_prog)'"

echo "== scripts in other directories, one with a blank in its name"
in_dir directories
mkdir res "my res"
payload_main in_res in_res res/in_res.rc
printf 'script in res' >res/in_res.rc
gnatmake in_res.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake of in_res failed"
cat out
expect_lines out "rcl -i res/in_res.rc -o res/in_res.rbj" "gnatlink in_res.ali -g"
[ "$(./in_res)" = "payload: script in res" ] || fail "in_res printed '$(./in_res)'"
[ -e res/in_res.rbj ] || fail "no res/in_res.rbj"
payload_main in_blank in_blank "my res/in_blank.res"
printf 'script in my res' >"my res/in_blank.rc"
gnatmake in_blank.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake of in_blank failed"
cat out
expect_lines out "rcl -i my res/in_blank.rc -r my res/in_blank.res" \
    "res2coff -i my res/in_blank.res -o my res/in_blank.rbj" "gnatlink in_blank.ali -g"
[ "$(./in_blank)" = "payload: compiled script in my res" ] || fail "in_blank printed '$(./in_blank)'"
grep -q -x -F -- '   --   my res/in_blank.rbj' 'b~in_blank.adb' || fail "b~in_blank.adb does not name the object"

echo "== a file that only the record of the last compile names"
in_dir recorded
main_unit rec_unit rec_unit.rc
printf ' and data one' >rec_unit.dat
gnatmake rec_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "gnatmake of rec_unit failed"
cat out
expect_lines out "rcl -i rec_unit.rc -o rec_unit.rbj" "gnatlink rec_unit.ali -g"
[ "$(./rec_unit)" = "payload: script of rec_unit and data one" ] || fail "rec_unit printed '$(./rec_unit)'"
# Everything as if made long ago; the record no older than the object.
touch -d "@$(($(date +%s) - 120))" rec_unit.rc rec_unit.dat
touch -d "@$(($(date +%s) - 60))" rec_unit.rbj
gnatmake -b -l rec_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "relinking rec_unit failed"
cat out
grep -q '^rcl ' out && fail "rcl ran with nothing changed"
printf ' and data two' >rec_unit.dat
gnatmake -b -l rec_unit.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || fail "relinking rec_unit failed"
cat out
expect_lines out "rcl -i rec_unit.rc -o rec_unit.rbj" "gnatlink rec_unit.ali -g"
[ "$(./rec_unit)" = "payload: script of rec_unit and data two" ] ||
    fail "rec_unit printed '$(./rec_unit)' after a change to rec_unit.dat"

echo "== 600 library units with elaboration code: a binder file over 100000 bytes"
in_dir big
elaborated_units 600
payload_main big big big.rc "$withs"
printf 'script of big' >big.rc
gnatmake -j4 big.adb "--GNATLINK=$resweld" -largs -g >out 2>&1 || { tail -n 20 out; fail "gnatmake of big failed"; }
grep -E '^(rc|rcl|res2coff|gnatlink) ' out
expect_lines out "rcl -i big.rc -o big.rbj" "gnatlink big.ali -g"
size=$(wc -c <'b~big.adb')
echo "b~big.adb: $size bytes"
[ "$size" -gt 100000 ] || fail "b~big.adb has only $size bytes"
[ "$(./big)" = "payload: script of big" ] || fail "big printed '$(./big)'"

echo "== -largs --RC --RCL: the rc chain, and neither switch reaches gnatlink"
in_dir switches
main_unit both both.rc
gnatmake both.adb "--GNATLINK=$resweld" -largs -g --RC --RCL >out 2>&1 || fail "gnatmake --RC --RCL failed"
cat out
expect_lines out "$resweld both.ali -g --RC --RCL" "rc both.rc" "res2coff -i both.res -o both.rbj" \
    "gnatlink both.ali -g"
[ "$(./both)" = "payload: compiled script of both" ] || fail "both printed '$(./both)'"

exit $failed
