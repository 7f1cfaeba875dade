#!/bin/sh
# A compile killed with SIGKILL, which runs no handler, at every point of
# the adapter's own work: before each of its calls that opens, makes,
# renames or removes a file or waits for windres, the Nth of each kind in
# turn until a run goes through. Each time data.bin first gets other bytes
# with its old date, which only the record's digests can tell; the link
# that follows, not killed, must leave an object that holds what windres
# makes of the files as they are now (rcl, and the rc and res2coff chain),
# and the gprbuild driver must leave no object without its dependency
# file. Through the installed tool and adapters with the real cross
# windres, strace delivering the signal. Skipped (77) where the cross
# windres or strace is not installed, or strace cannot trace here.
# Usage: killed_compile_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
real_windres=$(command -v x86_64-w64-mingw32-windres) || {
    echo "x86_64-w64-mingw32-windres is not installed"
    exit 77
}
command -v strace >/dev/null 2>&1 || { echo "strace is not installed"; exit 77; }
strace -qq -o /dev/null true 2>/dev/null || { echo "strace cannot trace here"; exit 77; }
. "$(dirname "$0")/../support/common.sh"

calls="openat mkdir unlink unlinkat rename renameat renameat2 wait4"
# Each adapter, the one named in $work/when ("TOOL CALL N") killed before
# its Nth such call.
mkdir "$work/bin" "$work/killing"
ln -s /bin/true "$work/bin/gnatlink"
for tool in libexec/resweld/windres/rc libexec/resweld/windres/rcl \
    libexec/resweld/windres/res2coff bin/x86_64-w64-mingw32-resweld-windres; do
    cat >"$work/killing/${tool##*/}" <<EOF
#!/bin/sh
read -r tool call n <"$work/when"
[ "\$tool" = "${tool##*/}" ] || exec "$prefix/$tool" "\$@"
exec strace -qq -o /dev/null -e trace=\$call -e inject=\$call:signal=KILL:when=\$n "$prefix/$tool" "\$@"
EOF
    chmod +x "$work/killing/${tool##*/}"
done
PATH="$prefix/libexec/resweld/windres:$prefix/bin:$work/bin:$PATH"
WINDRES=x86_64-w64-mingw32-windres
export PATH WINDRES

# new_tree DIR: a unit whose script includes v.h and names data.bin, all
# written long before.
new_tree() {
    rm -rf "$1"
    mkdir -p "$1" && cd "$1" || exit 1
    printf 'U hello%%b\thello.adb\n' >hello.ali
    printf '#include "v.h"\n1 RCDATA "data.bin"\nSTRINGTABLE\nBEGIN\n 1, V\nEND\n' >hello.rc
    printf '#define V "one"\n' >v.h
    printf 'v0\n' >data.bin
    touch -d '2020-01-01 00:00:00' hello.rc v.h data.bin
    # Their change time too, which a date set by hand does not move back.
    sleep 0.05
}

# link SWITCH: one link, the reference put back first.
link() {
    printf 'pragma Linker_Options ("hello.rc");\n' >'b~hello.adb'
    out=$(resweld hello.ali "$1" 2>&1) || fail "$case: the link failed: $out"
}

# killed_link SWITCH: the same with the killing adapters; false when none
# was killed.
killed_link() {
    printf 'pragma Linker_Options ("hello.rc");\n' >'b~hello.adb'
    ! PATH="$work/killing:$PATH" resweld hello.ali "$1" >"$work/killed.out" 2>&1
}

# holds: the object's resources are those of the files as they are now.
holds() {
    "$real_windres" -i hello.rc -o "$work/fresh.o" || { fail "$case: windres refuses the script"; return; }
    "$real_windres" -J coff -i "$work/fresh.o" -O rc >"$work/fresh.dump" 2>&1
    "$real_windres" -J coff -i hello.rbj -O rc >"$work/object.dump" 2>&1
    cmp -s "$work/fresh.dump" "$work/object.dump" ||
        fail "$case: the object holds other bytes: $(diff "$work/object.dump" "$work/fresh.dump")"
}

for killed in "--RCL rcl" "--RC rc" "--RC res2coff"; do
    chain=${killed% *}
    points=0
    for call in $calls; do
        n=1
        while [ "$n" -le 200 ]; do
            case="$killed, killed before $call $n"
            new_tree "$work/tree"
            link "$chain"
            printf 'v%s %s\n' "$call" "$n" >data.bin
            touch -d '2020-01-01 00:00:00' data.bin
            echo "${killed#* } $call $n" >"$work/when"
            killed_link "$chain" || break
            points=$((points + 1))
            link "$chain"
            holds
            n=$((n + 1))
        done
    done
    [ "$points" -gt 0 ] || fail "$killed: no kill point was reached"
    echo "$killed: killed at $points points, each followed by a link of the files as they are"
done

# The gprbuild driver: an object is never left without its dependency file.
points=0
for call in $calls; do
    n=1
    while [ "$n" -le 200 ]; do
        case="the driver, killed before $call $n"
        new_tree "$work/tree"
        x86_64-w64-mingw32-resweld-windres --depfile=hello.d -i hello.rc -o hello.o ||
            fail "$case: the first compile failed"
        printf 'v%s %s\n' "$call" "$n" >data.bin
        echo "x86_64-w64-mingw32-resweld-windres $call $n" >"$work/when"
        "$work/killing/x86_64-w64-mingw32-resweld-windres" --depfile=hello.d -i hello.rc \
            -o hello.o >/dev/null 2>&1 && break
        points=$((points + 1))
        if [ -e hello.o ] && [ ! -e hello.d ]; then fail "$case: hello.o is left without hello.d"; fi
        n=$((n + 1))
    done
done
echo "the driver: killed at $points points, no object left without its dependency file"

exit $failed
