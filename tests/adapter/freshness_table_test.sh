#!/bin/sh
# The decision table (doc/freshness.md) through the installed tool with the
# real cross windres, each shape read back from the tool's --explain lines
# and the object's resources held against what windres makes of the files
# as they are now: both references of one unit (and the binder file of
# 4,000 of them), an input newer than a prebuilt object inside the
# two-second grain, a file named through a macro with a chain that writes
# no record, a built tree copied and moved, and names written the Windows way in the
# tool's own record. Skipped (77) where the cross windres is not installed.
# Usage: freshness_table_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
windres=$(command -v x86_64-w64-mingw32-windres) || {
    echo "x86_64-w64-mingw32-windres is not installed"
    exit 77
}
. "$(dirname "$0")/../support/common.sh"

# The user's own rcl: windres called directly, no record written.
mkdir "$work/own" "$work/bin"
cat >"$work/own/rcl" <<EOF2
#!/bin/sh
[ "\$3" = -r ] && exec "$windres" -i "\$2" -O res -o "\$4"
exec "$windres" -i "\$2" -o "\$4"
EOF2
chmod +x "$work/own/rcl"
ln -s /bin/true "$work/bin/gnatlink"
base_path=$prefix/bin:$work/bin:$PATH
adapters=$prefix/libexec/resweld/windres
WINDRES=x86_64-w64-mingw32-windres
export WINDRES

# new_tree DIR SCRIPT: a unit with the script's text, and data.bin, long ago.
new_tree() {
    mkdir -p "$1" && cd "$1" || exit 1
    printf 'U hello%%b\thello.adb\n' >hello.ali
    printf "$2" >hello.rc
    printf 'v1\n' >data.bin
    touch -d '2020-01-01 00:00:00' hello.rc data.bin
    sleep 0.05
    binder='pragma Linker_Options ("hello.rc");'
}

# link CHAIN [SWITCH]: one link with --explain, the binder file put back
# first; $out holds what it said on standard output, $why the explanation.
link() {
    chain_path=$work/own
    [ "$1" = adapters ] && chain_path=$adapters
    shift
    printf '%s\n' "$binder" >'b~hello.adb'
    out=$(PATH="$chain_path:$base_path" resweld hello.ali --explain "$@" 2>"$work/why") ||
        fail "$case: the link failed: $out $(cat "$work/why")"
    why=$(cat "$work/why")
}

compiles() {
    printf '%s\n' "$out" | grep -c '^\(rcl\|rc\|res2coff\) '
}

compiled() {
    [ "$(compiles)" -gt 0 ] || fail "$case: nothing was compiled: $out / $why"
}

not_compiled() {
    [ "$(compiles)" -eq 0 ] || fail "$case: compiled: $out / $why"
}

# said LINE: --explain said LINE (a grep pattern).
said() {
    printf '%s\n' "$why" | grep -q -- "$1" || fail "$case: --explain did not say $1: $why"
}

# holds: the object's resources are those of the files as they are now.
holds() {
    "$windres" -i hello.rc -o "$work/fresh.o" || { fail "$case: windres refuses the script"; return; }
    "$windres" -J coff -i "$work/fresh.o" -O rc >"$work/fresh.dump" 2>&1
    "$windres" -J coff -i hello.rbj -O rc >"$work/object.dump" 2>&1
    cmp -s "$work/fresh.dump" "$work/object.dump" ||
        fail "$case: the object holds other bytes: $(diff "$work/object.dump" "$work/fresh.dump")"
}

# Shape 1: both references of one unit, each step at most once per link and
# nothing at all once nothing changed, with either chain.
for chain in adapters own; do
    case=both_references_$chain
    new_tree "$work/$case" '1 RCDATA "data.bin"\n'
    binder='pragma Linker_Options ("hello.rc"); pragma Linker_Options ("hello.res"); -- hello.rc'
    link $chain
    compiled
    [ "$(compiles)" -le 3 ] || fail "$case: a step ran twice in one link: $out"
    holds
    link $chain
    link $chain
    not_compiled
    said '^hello.rbj: fresh: '
    printf 'v2\n' >data.bin
    touch -d '2020-01-01 00:00:00' data.bin
    link $chain
    compiled
    said '^hello.r[eb][sj]: due: data.bin changed (its bytes)$'
    holds
    link $chain
    link $chain
    not_compiled
done

# The binder file of 4,000 references, .rc and .res mixed, 1 MiB, whose
# files the time rules call fresh: no tool runs, at the first link or after.
case=four_thousand_references
new_tree "$work/$case" '1 RCDATA "data.bin"\n'
"$windres" -i hello.rc -O res -o hello.res
"$windres" -i hello.rc -o hello.rbj
touch -d '2020-01-01 00:00:10' hello.res
touch -d '2020-01-01 00:00:20' hello.rbj
binder=$(awk 'BEGIN { for (i = 0; i < 2000; i++) printf "   --   hello.rc %0400d hello.res %0100d\n", i, i }')
for round in first second; do
    link adapters
    not_compiled
    [ "$(printf '%s\n' "$why" | grep -c 'brought up to date earlier in this link')" -gt 3990 ] ||
        fail "$case: the $round link decided again what it had settled: $(printf '%s\n' "$why" | sort | uniq -c)"
done
[ "$(wc -c <'b~hello.adb')" -gt 1000000 ] || fail "$case: the binder file is not 1 MB"
holds

# Shape 2: the object and its script dated alike, data.bin replaced in the
# same two seconds after them: the first link goes by the time rules, the
# tool's record keeps data.bin as unknown, and the next link compiles.
case=newer_inside_the_grain
new_tree "$work/$case" '1 RCDATA "data.bin"\n'
"$windres" -i hello.rc -o hello.rbj
touch -d '2020-01-01 00:00:04.2' hello.rc hello.rbj
printf 'v2\n' >data.bin
touch -d '2020-01-01 00:00:04.9' data.bin
link adapters
not_compiled
said '^hello.rbj: fresh: no record describes it'
grep -q '^# input unknown .*/data.bin$' hello.rbj.d || fail "$case: data.bin recorded as known: $(cat hello.rbj.d)"
link adapters
compiled
said '^hello.rbj: due: .* may have changed (its bytes are unknown)$'
holds
link adapters
not_compiled

# Shape 3: a file named through a macro, a chain that writes no record. The
# scan cannot see data.bin: its record is not exact, and a touch of the
# script compiles, as the time rules have it.
case=named_through_a_macro
new_tree "$work/$case" '#define APP_DATA "data.bin"\n1 RCDATA APP_DATA\n'
link own
compiled
grep -q -x '# origin scan' hello.rbj.d || fail "$case: the scan's record is called exact: $(cat hello.rbj.d)"
printf 'v2\n' >data.bin
link own
not_compiled
sleep 2
touch hello.rc
# Past the file system's clock tick, in which a compile's start would
# leave the touch unknown.
sleep 0.05
link own
compiled
said '^hello.rbj: due: hello.rc is newer (the scan'"'"'s record may miss an input)$'
holds
link own
not_compiled

# Shape 4: a tree built with the adapters (data.bin named through a macro)
# copied: nothing changed compiles nothing, a change to data.bin, kept at
# its old date, compiles; the original's records are not the copy's.
case=tree_copied
new_tree "$work/original" '#define APP_DATA "data.bin"\n1 RCDATA APP_DATA\n'
link adapters
compiled
cp -a "$work/original" "$work/$case"
cd "$work/$case" || exit 1
link adapters
not_compiled
said '^hello.rbj: fresh: the record describes it; 2 inputs unchanged$'
grep -q "$work/original" hello.rbj.d && fail "$case: the copy's record names the original tree: $(cat hello.rbj.d)"
printf 'v9\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link adapters
compiled
said '^hello.rbj: due: data.bin changed (its bytes)$'
holds
cd "$work/original" && link adapters && not_compiled
# Moved, each file keeps its identity and state: the record is read as the
# new tree's all the same, and written back with its names, which make
# and gprbuild read too.
case=tree_moved
mv "$work/original" "$work/$case"
cd "$work/$case" || exit 1
link adapters
not_compiled
said '^hello.rbj: fresh: the record describes it; 2 inputs unchanged$'
grep -q "$work/original" hello.rbj.d && fail "$case: the record names the old place: $(cat hello.rbj.d)"
printf 'v10\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link adapters
compiled
holds

# Shape 5: names written the Windows way in the tool's own record of a
# shipped object: ".\\Data.bin" for data.bin and "Version.h" for version.h.
case=windows_written_names
new_tree "$work/$case" '#include "Version.h"\n1 RCDATA ".\\\\Data.bin"\nSTRINGTABLE\nBEGIN\n 1, V\nEND\n'
printf '#define V "one"\n' >version.h
touch -d '2020-01-01 00:00:00' version.h
# Shipped: made of the same files, the names as windres on Linux finds them.
mkdir "$work/shipper"
printf '#include "version.h"\n1 RCDATA "data.bin"\nSTRINGTABLE\nBEGIN\n 1, V\nEND\n' >"$work/shipper/hello.rc"
cp version.h data.bin "$work/shipper/"
(cd "$work/shipper" && "$windres" -i hello.rc -o hello.rbj) || fail "$case: windres cannot make the shipped object"
cp "$work/shipper/hello.rbj" hello.rbj
touch -d '2020-01-01 00:00:10' hello.rbj
link adapters
not_compiled
cmp -s hello.rbj "$work/shipper/hello.rbj" || fail "$case: the shipped object was not linked as found"
grep -q "^# input [0-9a-f]* .* $work/$case/data.bin\$" hello.rbj.d || fail "$case: data.bin not watched: $(cat hello.rbj.d)"
grep -q "^# input [0-9a-f]* .* $work/$case/version.h\$" hello.rbj.d || fail "$case: version.h not watched: $(cat hello.rbj.d)"
grep -q -x '# origin scan exact' hello.rbj.d || fail "$case: the scan's record is not exact: $(cat hello.rbj.d)"
printf 'v2\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link adapters
compiled
said '^hello.rbj: due: data.bin changed (its bytes)$'
cmp -s hello.rbj "$work/shipper/hello.rbj" && fail "$case: the object still holds the shipped bytes"
link adapters
not_compiled
printf '#define V "two"\n' >version.h
touch -d '2020-01-01 00:00:00' version.h
link adapters
compiled
link adapters
not_compiled

exit $failed
