#!/bin/sh
# Cross-builds Windows programs of every kind that resweld links (a child
# unit as the main, a main in a file of another name, scripts in other
# directories, 600 elaborated units, both switches) with the mingw-w64 GNAT
# through an installed resweld and its windres adapters, and reads the
# version resource back from each .exe.
# Usage: mingw_link_test.sh PREFIX SOURCE_DIR
set -u
prefix=$1
source_dir=$2
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"

. "$(dirname "$0")/ada_units.sh"

# script PATH: the example's version script as PATH, with the files it
# brings in beside it.
script() {
    cp "$source_dir/examples/hello/hello.rc" "$1"
    for file in hello.ico hello.manifest version.h; do
        cp "$source_dir/examples/hello/$file" "$(dirname "$1")/"
    done
}

# link MAIN ECHO_LINES [SWITCH...]: compiles and binds MAIN.adb, links it
# through resweld and checks its echo lines (one per line in ECHO_LINES)
# and the resources of MAIN.exe.
link() {
    main=$1
    want=$2
    shift 2
    x86_64-w64-mingw32-gnatmake -j4 -c "$main.adb" >out 2>&1 || { cat out; fail "$main: compiling failed"; }
    x86_64-w64-mingw32-gnatbind -x "$main.ali" >>out 2>&1 || { cat out; fail "$main: binding failed"; }
    PATH="$work/wrap:$prefix/libexec/resweld/windres:$PATH" WINDRES=x86_64-w64-mingw32-windres \
        "$prefix/bin/resweld" "$main.ali" "$@" >out 2>&1 || fail "$main: resweld failed"
    cat out
    grep -E '^(rc|rcl|res2coff|gnatlink) ' out >echo
    printf '%s\n' "$want" | cmp -s - echo || fail "$main: echo lines: $(cat echo)"
    x86_64-w64-mingw32-objdump -h "$main.exe" 2>/dev/null | grep -q ' \.rsrc ' || fail "$main.exe has no .rsrc"
    x86_64-w64-mingw32-windres -i "$main.exe" -O rc >back.rc 2>/dev/null || fail "windres cannot read $main.exe"
    for value in '"FileDescription", "Hello, linked through resweld"' '"FileVersion", "1.0.0.0"'; do
        grep -q -F "VALUE $value" back.rc || fail "$main.exe: no VALUE $value in the resources"
    done
}

echo "== a child unit as the main: b~parent-child.adb"
in_dir child
printf 'package Parent is\nend Parent;\n' >parent.ads
main_adb parent-child Parent.Child parent-child.rc
script parent-child.rc
link parent-child "rcl -i parent-child.rc -o parent-child.rbj
gnatlink parent-child.ali"

echo "== a main in a file of another name (pragma Source_File_Name)"
in_dir renamed
echo 'pragma Source_File_Name (Hello, Body_File_Name => "main_prog.adb");' >gnat.adc
main_adb main_prog Hello main_prog.rc
script main_prog.rc
link main_prog "rcl -i main_prog.rc -o main_prog.rbj
gnatlink main_prog.ali"

echo "== scripts in res/ and in my res/"
in_dir directories
mkdir res "my res"
main_adb in_res in_res res/in_res.rc
script res/in_res.rc
link in_res "rcl -i res/in_res.rc -o res/in_res.rbj
gnatlink in_res.ali"
main_adb in_blank in_blank "my res/in_blank.res"
script "my res/in_blank.rc"
link in_blank "rcl -i my res/in_blank.rc -r my res/in_blank.res
res2coff -i my res/in_blank.res -o my res/in_blank.rbj
gnatlink in_blank.ali"

echo "== 600 library units with elaboration code"
in_dir big
elaborated_units 600
main_adb big big big.rc "$withs"
script big.rc
# -g keeps the binder file, to be measured.
link big "rcl -i big.rc -o big.rbj
gnatlink big.ali -g" -g
size=$(wc -c <'b~big.adb')
echo "b~big.adb: $size bytes"
[ "$size" -gt 100000 ] || fail "b~big.adb has only $size bytes"

echo "== --RC --RCL: the rc chain, and neither switch reaches gnatlink"
in_dir switches
main_adb both both both.rc
script both.rc
link both "rc both.rc
res2coff -i both.res -o both.rbj
gnatlink both.ali" --RC --RCL

exit $failed
