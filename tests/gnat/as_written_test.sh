#!/bin/sh
# Real programs as they are written, cross-built with the mingw-w64 GNAT
# through an installed resweld, its windres adapters and real windres:
# - a main whose Linker_Options spell the script in capitals
#   ("GWenerator.rc" for the unit gwenerator), once beside a stale object
#   of that spelling and once alone: the .exe carries the script as it is;
# - a script and an object that are both missing: standard error names the
#   script before gnatlink runs;
# - a script newer than its object that its user may not read: an Err:
#   report naming it, status 1, gnatlink not run, the binder file as it
#   was. Run as the unprivileged user nobody when the test runs as root
#   (root reads any file).
# Usage: as_written_test.sh PREFIX
set -u
prefix=$1
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
if [ "$(id -u)" -eq 0 ] && ! command -v setpriv >/dev/null 2>&1; then
    echo "setpriv is not installed: no way to run as an unprivileged user"
    exit 77
fi

. "$(dirname "$0")/../support/common.sh"
chmod 755 "$work"

. "$(dirname "$0")/ada_units.sh"

# bound_main FILE UNIT RESOURCE: main_adb, compiled and bound.
bound_main() {
    main_adb "$@"
    x86_64-w64-mingw32-gnatmake -c "$1.adb" >out 2>&1 || { cat out; fail "$1: compiling failed"; }
    x86_64-w64-mingw32-gnatbind -x "$1.ali" >>out 2>&1 || { cat out; fail "$1: binding failed"; }
}

# version_script FILE VERSION: a script of one resource that holds the
# text "version VERSION.".
version_script() {
    printf '1 RCDATA\nBEGIN\n  "version %s."\nEND\n' "$2" >"$1"
}

# link MAIN [as UID]: runs resweld on MAIN.ali, standard output to out and
# standard error to err (as the user UID); sets $status.
link() {
    main=$1
    shift
    run=
    [ $# -eq 0 ] || run="setpriv --reuid=$2 --regid=$2 --clear-groups"
    PATH="$work/wrap:$prefix/libexec/resweld/windres:$PATH" WINDRES=x86_64-w64-mingw32-windres \
        $run "$prefix/bin/resweld" "$main.ali" >out 2>err
    status=$?
}

# file_version EXE: the version its resource holds.
file_version() {
    grep -a -o 'version [0-9.]*\.' "$1" | sed 's/version \(.*\)\./\1/'
}

# older FILE...: last written a minute ago.
older() {
    touch -d "@$(($(date +%s) - 60))" "$@"
}

echo "== GWenerator.rc beside a stale GWenerator.rbj"
in_dir stale
bound_main gwenerator GWenerator GWenerator.rc
version_script old.rc 1.13
x86_64-w64-mingw32-windres -i old.rc -O coff -o GWenerator.rbj || fail "windres cannot build the old object"
older GWenerator.rbj
version_script GWenerator.rc 1.14
link gwenerator
cat out err
[ "$status" -eq 0 ] || fail "resweld failed: $status"
grep -q '^rcl -i GWenerator.rc -o GWenerator.rbj$' out || fail "no rcl for GWenerator.rc"
[ "$(file_version gwenerator.exe)" = 1.14 ] || fail "gwenerator.exe has FileVersion $(file_version gwenerator.exe)"

echo "== Hello.rc alone"
in_dir alone
bound_main hello Hello Hello.rc
version_script Hello.rc 2.0
link hello
cat out err
[ "$status" -eq 0 ] || fail "resweld failed: $status"
[ "$(file_version hello.exe)" = 2.0 ] || fail "hello.exe has FileVersion $(file_version hello.exe)"

echo "== neither hello.rc nor hello.rbj"
in_dir missing
bound_main hello Hello hello.rc
cp 'b~hello.adb' binder.before
link hello
cat out err
[ "$status" -ne 0 ] || fail "the link of a missing object succeeded"
notice='resweld: neither the script "hello.rc" nor the object "hello.rbj" is there: nothing makes the object the link needs'
grep -qxF "$notice" err || fail "no notice naming hello.rc on standard error"
# Both streams in one, to see the order, with the binder file as bound.
cp binder.before 'b~hello.adb'
PATH="$work/wrap:$prefix/libexec/resweld/windres:$PATH" "$prefix/bin/resweld" hello.ali >both 2>&1
[ "$(grep -nxF "$notice" both | cut -d: -f1)" -lt "$(grep -n '^gnatlink hello.ali' both | cut -d: -f1)" ] ||
    fail "no notice before gnatlink started: $(cat both)"

echo "== a hello.rc newer than hello.rbj that its user may not read"
in_dir unreadable
bound_main hello Hello hello.rc
version_script old.rc 1.0
x86_64-w64-mingw32-windres -i old.rc -O coff -o hello.rbj || fail "windres cannot build the old object"
older hello.rbj
version_script hello.rc 3.0
chmod 200 hello.rc
cp 'b~hello.adb' binder.before
if [ "$(id -u)" -eq 0 ]; then
    chown -R nobody "$work/unreadable"
    link hello as 65534
else
    link hello
fi
cat out err
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -q '^Err:Exception name: RESWELD.USE_ERROR' out || fail "no Err: report"
grep -qF 'Message: cannot read the time of "hello.rc": Permission denied' out || fail "the report does not name hello.rc"
! grep -q 'gnatlink' out || fail "gnatlink ran"
cmp -s 'b~hello.adb' binder.before || fail "the binder file changed"
[ ! -e hello.exe ] || fail "hello.exe was linked"

exit $failed
