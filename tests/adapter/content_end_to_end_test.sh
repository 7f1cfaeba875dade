#!/bin/sh
# The lies of time stamps, each a link through the installed tool and
# adapters with the real cross windres, the object's resources read back
# and held against what windres makes of the files as they are now: an
# edit in the object's own two seconds, a file restored with its old date,
# a file dated ahead, a touch, an edit while windres runs (and one dated
# back to its old time), a tree copied with its records, the --RC record
# of another compile, a place that windres passed over which now holds a
# file, and a file and a header found in other letters when one that a
# look-up in any case finds first appears. Skipped (77) where the cross
# windres is not installed, or the adapter writes records without the part
# that describes the compile whole.
# Usage: content_end_to_end_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
real_windres=$(command -v x86_64-w64-mingw32-windres) || {
    echo "x86_64-w64-mingw32-windres is not installed"
    exit 77
}
. "$(dirname "$0")/../support/common.sh"

# windres, and when $work/edit_during holds a name and text, that file
# rewritten once windres has read it, as an editor saves it; with a third
# word, then dated back to 2020, as a restore from a backup does.
mkdir "$work/bin"
cat >"$work/bin/x86_64-w64-mingw32-windres" <<EOF2
#!/bin/sh
"$real_windres" "\$@" || exit \$?
if [ -s "$work/edit_during" ]; then
    read -r file text dated <"$work/edit_during"
    printf '%s\n' "\$text" >"\$file"
    [ -z "\$dated" ] || touch -d '2020-01-01 00:00:00' "\$file"
    : >"$work/edit_during"
fi
EOF2
chmod +x "$work/bin/x86_64-w64-mingw32-windres"
ln -s /bin/true "$work/bin/gnatlink"
icon=$(cd "$(dirname "$0")/../../examples/hello" && pwd)/hello.ico
PATH="$prefix/libexec/resweld/windres:$prefix/bin:$work/bin:$PATH"
WINDRES=x86_64-w64-mingw32-windres
export PATH WINDRES

# new_tree DIR: a unit whose script names data.bin.
new_tree() {
    mkdir -p "$1" && cd "$1" || exit 1
    printf 'U hello%%b\thello.adb\n' >hello.ali
    printf '1 RCDATA "data.bin"\n' >hello.rc
    printf 'v1\n' >data.bin
    # Written well before the first compile, as sources are: a file written
    # in the file system's clock tick of a compile's start may have been
    # written during it, and is compiled again at the next link.
    touch -d '2020-01-01 00:00:00' hello.rc data.bin
    # Its change time, which no date set by hand moves back, too.
    sleep 0.05
    reference=hello.rc
}

# link [SWITCH]: one link, the reference put back first; $out holds what it said.
link() {
    printf 'pragma Linker_Options ("%s");\n' "$reference" >'b~hello.adb'
    out=$(resweld hello.ali "$@" 2>&1) || fail "$case: the link failed: $out"
}

compiled() {
    printf '%s\n' "$out" | grep -q '^\(rcl\|rc\|res2coff\) ' || fail "$case: nothing was compiled: $out"
}

not_compiled() {
    printf '%s\n' "$out" | grep -q '^\(rcl\|rc\|res2coff\) ' && fail "$case: compiled again: $out"
}

# holds: the object's resources are those of the files as they are now.
holds() {
    object=${reference%.rc}.rbj
    "$real_windres" -i "$reference" -o "$work/fresh.o" || { fail "$case: windres refuses the script"; return; }
    "$real_windres" -J coff -i "$work/fresh.o" -O rc >"$work/fresh.dump" 2>&1
    "$real_windres" -J coff -i "$object" -O rc >"$work/object.dump" 2>&1
    cmp -s "$work/fresh.dump" "$work/object.dump" ||
        fail "$case: the object holds other bytes: $(diff "$work/object.dump" "$work/fresh.dump")"
}

case=first
new_tree "$work/probe"
link
compiled
grep -q '^# resweld compile record ' hello.rbj.d 2>/dev/null || {
    echo "the adapter writes records without the part that describes the compile whole"
    exit 77
}

case=edit_in_the_objects_two_seconds
new_tree "$work/$case"
link
printf 'v2\n' >data.bin
touch -r hello.rbj data.bin
link
compiled
holds

case=restored_with_its_old_date
new_tree "$work/$case"
link
printf 'v3\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link
compiled
holds

case=dated_ahead
new_tree "$work/$case"
link
touch -d '2100-01-01 00:00:00' data.bin
link
not_compiled
link
not_compiled
holds

case=touched
new_tree "$work/$case"
link
sleep 1
touch data.bin hello.rc
link
not_compiled
holds

case=edited_while_windres_runs
new_tree "$work/$case"
printf '%s v5\n' "$work/$case/data.bin" >"$work/edit_during"
link
compiled
link
compiled
holds
link
not_compiled

case=restored_while_windres_runs
new_tree "$work/$case"
printf '%s v5c dated\n' "$work/$case/data.bin" >"$work/edit_during"
link
compiled
link
compiled
holds
link
not_compiled

case=tree_copied_with_its_records
new_tree "$work/original"
link
cp -a "$work/original" "$work/$case"
cd "$work/$case" || exit 1
printf 'v6\n' >data.bin
touch -d '+1 hour' data.bin
link
compiled
holds

case=rc_record_of_another_compile
new_tree "$work/$case"
link --RC
printf '#include "b.h"\n1 RCDATA "data.bin"\nSTRINGTABLE\nBEGIN\n 1, B_TEXT\nEND\n' >hello.rc
printf '#define B_TEXT "one"\n' >b.h
link --RCL
compiled
printf '#define B_TEXT "two"\n' >b.h
touch -d '2020-01-01 00:00:00' b.h
link --RC
compiled
holds

case=passed_over_place_now_holds_a_file
new_tree "$work/$case"
mkdir res
mv hello.rc data.bin res/
reference=res/hello.rc
link
printf 'nearer\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link
compiled
holds

# holds_icon FILE: the object's only resource is the icon in FILE.
holds_icon() {
    printf '1 ICON "%s"\n' "$1" >"$work/icon.rc"
    "$real_windres" -i "$work/icon.rc" -o "$work/icon.o" || { fail "$case: windres refuses $1"; return; }
    "$real_windres" -J coff -i "$work/icon.o" -O rc >"$work/fresh.dump" 2>&1
    "$real_windres" -J coff -i "${reference%.rc}.rbj" -O rc >"$work/object.dump" 2>&1
    cmp -s "$work/fresh.dump" "$work/object.dump" || fail "$case: the object holds another icon than $1"
}

# A script written on Windows names "Hello.ico", which is res/hello.ico
# here; then ./hello.ico appears, which the look-up in any letter case
# finds first.
case=a_nearer_file_in_other_letters
new_tree "$work/$case"
mkdir res
rm hello.rc data.bin
printf '1 ICON "Hello.ico"\n' >res/hello.rc
cp "$icon" res/hello.ico
touch -d '2020-01-01 00:00:00' res/hello.rc res/hello.ico
reference=res/hello.rc
link
compiled
holds_icon "$PWD/res/hello.ico"
cp "$icon" hello.ico
printf '\001\002\003\377' | dd of=hello.ico bs=1 seek=600 conv=notrunc 2>/dev/null
touch -d '2020-01-01 00:00:00' hello.ico
sleep 0.05
link
compiled
holds_icon "$PWD/hello.ico"
link
not_compiled

# `#include "Version.h"`, and only version.h; then Version.h appears.
case=a_header_in_other_letters
new_tree "$work/$case"
mkdir res
rm hello.rc
mv data.bin res/
printf '#include "Version.h"\n1 RCDATA "data.bin"\nSTRINGTABLE\nBEGIN\n 1, V\nEND\n' >res/hello.rc
printf '#define V "one"\n' >res/version.h
touch -d '2020-01-01 00:00:00' res/hello.rc res/version.h
reference=res/hello.rc
link
compiled
printf '#define V "two"\n' >res/Version.h
touch -d '2020-01-01 00:00:00' res/Version.h
sleep 0.05
link
compiled
holds
link
not_compiled

exit $failed
