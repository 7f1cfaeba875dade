#!/bin/sh
# Objects no compile left a record of, each linked through the installed
# tool with the real cross windres and the object's resources read back:
# a prebuilt object shipped beside its script (linked as found at the first
# link, every later change followed), and tool chains that write no record
# (an rcl, rc and res2coff of the user's own that call windres), under the
# lies of time stamps that only content sees. Skipped (77) where the cross
# windres is not installed.
# Usage: own_record_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
windres=$(command -v x86_64-w64-mingw32-windres) || {
    echo "x86_64-w64-mingw32-windres is not installed"
    exit 77
}
. "$(dirname "$0")/../support/common.sh"

# The user's own chain: windres called directly, no record written.
mkdir "$work/own"
cat >"$work/own/rcl" <<EOF2
#!/bin/sh
# rcl -i U.rc -o U.rbj | rcl -i U.rc -r U.res
[ "\$3" = -r ] && exec "$windres" -i "\$2" -O res -o "\$4"
exec "$windres" -i "\$2" -o "\$4"
EOF2
cat >"$work/own/rc" <<EOF2
#!/bin/sh
exec "$windres" -i "\$1" -O res -o "\${1%.rc}.res"
EOF2
cat >"$work/own/res2coff" <<EOF2
#!/bin/sh
exec "$windres" -J res -i "\$2" -O coff -o "\$4"
EOF2
chmod +x "$work/own/rcl" "$work/own/rc" "$work/own/res2coff"
mkdir "$work/bin"
ln -s /bin/true "$work/bin/gnatlink"
base_path=$prefix/bin:$work/bin:$PATH
adapters=$prefix/libexec/resweld/windres
WINDRES=x86_64-w64-mingw32-windres
export WINDRES

# new_tree DIR: a unit whose script names data.bin, written long ago.
new_tree() {
    mkdir -p "$1" && cd "$1" || exit 1
    printf 'U hello%%b\thello.adb\n' >hello.ali
    printf '1 RCDATA "data.bin"\n' >hello.rc
    printf 'v1\n' >data.bin
    touch -d '2020-01-01 00:00:00' hello.rc data.bin
    reference=hello.rc
}

# link CHAIN [SWITCH]: one link with the adapters or the user's own chain
# on PATH; $out holds what it said.
link() {
    chain_path=$work/own
    [ "$1" = adapters ] && chain_path=$adapters
    shift
    printf 'pragma Linker_Options ("%s");\n' "$reference" >'b~hello.adb'
    out=$(PATH="$chain_path:$base_path" resweld hello.ali "$@" 2>&1) ||
        fail "$case: the link failed: $out"
}

compiled() {
    printf '%s\n' "$out" | grep -q '^\(rcl\|rc\|res2coff\) ' || fail "$case: nothing was compiled: $out"
}

not_compiled() {
    printf '%s\n' "$out" | grep -q '^\(rcl\|rc\|res2coff\) ' && fail "$case: compiled: $out"
}

# The resources of an object, as windres writes them back.
dump() {
    "$windres" -J coff -i "$1" -O rc 2>&1
}

# holds: the object's resources are those of the files as they are now.
holds() {
    object=${reference%.rc}.rbj
    "$windres" -i "$reference" -o "$work/fresh.o" || { fail "$case: windres refuses the script"; return; }
    dump "$work/fresh.o" >"$work/fresh.dump"
    dump "$object" >"$work/object.dump"
    cmp -s "$work/fresh.dump" "$work/object.dump" ||
        fail "$case: the object holds other bytes: $(diff "$work/object.dump" "$work/fresh.dump")"
}

# own_record [ORIGIN [RECORD]]: the record beside the object is the tool's
# own (of a scan that saw every file, or not).
own_record() {
    grep -q -x "# origin ${1:-scan}\( exact\)\{0,1\}" "${2:-hello.rbj.d}" 2>/dev/null ||
        fail "$case: no record of the tool's own: $(cat "${2:-hello.rbj.d}" 2>&1)"
}

# ship [DATE]: a shipped object, made of other bytes than its script now
# gives, dated after its script (or DATE), and no record.
ship() {
    new_tree "$work/shipper"
    printf 'shipped\n' >data.bin
    "$windres" -i hello.rc -o "$work/shipped.rbj"
    rm -rf "$work/shipper"
    new_tree "$work/$case"
    cp "$work/shipped.rbj" hello.rbj
    touch -d "${1:-2020-01-01 00:00:10}" hello.rbj
}

# Dated as its script, as a checkout may date it: the time rules link it
# as found, but cannot tell which was written first, so the tool's record
# holds the script and data.bin as unknown and the next link compiles.
for switch in --RCL --RC; do
    case=prebuilt_dated_as_its_script_${switch#--}
    ship '2020-01-01 00:00:00'
    link adapters $switch
    not_compiled
    cmp -s hello.rbj "$work/shipped.rbj" || fail "$case: the shipped object was not linked as found"
    grep -q '^# input unknown .*/data.bin$' hello.rbj.d || fail "$case: data.bin is known: $(cat hello.rbj.d)"
    link adapters $switch
    compiled
    holds
    link adapters $switch
    not_compiled
done

for chain in adapters own; do
    for switch in --RCL --RC; do
        case=prebuilt_${chain}_${switch#--}
        ship
        link $chain $switch
        not_compiled
        cmp -s hello.rbj "$work/shipped.rbj" || fail "$case: the shipped object was not linked as found"
        own_record
        link $chain $switch
        not_compiled
        # A new file copied in with its old date.
        printf 'v2\n' >"$work/new.bin"
        touch -d '2019-01-01 00:00:00' "$work/new.bin"
        cp -p "$work/new.bin" data.bin
        link $chain $switch
        compiled
        holds
        link $chain $switch
        not_compiled
        # Deleted, it is compiled.
        rm hello.rbj
        link $chain $switch
        compiled
        holds
    done
done

for switch in --RCL --RC; do
    case=own_chain_edit_in_the_objects_two_seconds_${switch#--}
    new_tree "$work/$case"
    link own $switch
    compiled
    holds
    if [ "$switch" = --RC ]; then own_record scan hello.res.d; fi
    own_record
    printf 'v2\n' >data.bin
    touch -r hello.rbj data.bin
    link own $switch
    compiled
    holds

    case=own_chain_restored_with_its_old_date_${switch#--}
    new_tree "$work/$case"
    link own $switch
    printf 'v3\n' >data.bin
    touch -d '2020-01-01 00:00:00' data.bin
    link own $switch
    compiled
    holds

    case=own_chain_touched_${switch#--}
    new_tree "$work/$case"
    link own $switch
    sleep 1
    touch data.bin hello.rc
    link own $switch
    not_compiled
    holds

    case=own_chain_dated_ahead_${switch#--}
    new_tree "$work/$case"
    link own $switch
    touch -d '2100-01-01 00:00:00' data.bin
    link own $switch
    not_compiled
    link own $switch
    not_compiled
    holds
done

case=own_chain_res_reference
new_tree "$work/$case"
reference=hello.res
link own --RC
compiled
own_record scan hello.res.d
own_record scan hello.rbj.d
printf 'v4\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link own --RC
compiled
reference=hello.rc
holds

# The scan counts data.bin in the working directory and in res/; the one in
# res/ is found, the other place passed over, which windres looks in first.
case=own_chain_passed_over_place_now_holds_a_file
new_tree "$work/$case"
mkdir res
mv hello.rc data.bin res/
reference=res/hello.rc
link own
compiled
grep -q "^# passed-over $work/$case/data.bin\$" res/hello.rbj.d ||
    fail "$case: the working directory's data.bin is not passed over: $(cat res/hello.rbj.d)"
printf 'nearer\n' >data.bin
touch -d '2020-01-01 00:00:00' data.bin
link own
compiled
holds

# A tree that takes no new file: linked by the time rules, no failure
# (not for root, whom no mode stops).
case=read_only_tree
ship
chmod a-w .
if ! touch probe 2>/dev/null; then
    link own
    not_compiled
    cmp -s hello.rbj "$work/shipped.rbj" || fail "$case: the shipped object was not linked as found"
    [ -e hello.rbj.d ] && fail "$case: a record was written in a read-only tree"
fi
chmod u+w .

exit $failed
