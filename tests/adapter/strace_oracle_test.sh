#!/bin/sh
# Measures the adapter's dependency record against what windres itself
# opens: strace records every file the real x86_64-w64-mingw32-windres and
# its preprocessor open when run alone, and the record of the same compile
# through the adapter must list exactly those outside the system
# directories.
# Usage: strace_oracle_test.sh ADAPTER SOURCE_DIR
set -u
adapter=$1
source_dir=$2
windres=x86_64-w64-mingw32-windres
for tool in strace $windres realpath; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
real_windres=$(command -v $windres)

. "$(dirname "$0")/../support/common.sh"

# The adapters on PATH, by the names that pick the prefixed windres. The
# adapter stands in windres's compile as its preprocessor, so the trace
# that judges it is one of windres alone, on the same command line.
mkdir "$work/wrap"
cp "$adapter" "$work/wrap/rcl"
cp "$adapter" "$work/wrap/x86_64-w64-mingw32-resweld-windres"
PATH=$work/wrap:$PATH
WINDRES=$windres
export PATH WINDRES

# absolute NAME...: each name from the working directory, "." and ".."
# resolved without following links, one a line, sorted.
absolute() {
    for name in "$@"; do realpath -m -s -- "$name"; done | LC_ALL=C sort -u
}

# opened TRACE: the files read in the trace, outside the system's directories.
opened() {
    cat "$1".* | sed -n 's/^openat(AT_FDCWD, "\([^"]*\)", \([A-Z_|]*\).*= [0-9][0-9]*$/\2 \1/p' |
        grep -v -e O_WRONLY -e O_RDWR -e O_DIRECTORY | cut -d' ' -f2- |
        grep -v -E '^/(usr|lib|lib64|etc|proc|dev|sys)/' | while IFS= read -r name; do
            realpath -m -s -- "$name"
        done | LC_ALL=C sort -u
}

# listed RECORD: its prerequisites, one a line, sorted.
listed() {
    sed -n '1{s/^[^:]*: //; s/\\ /\x01/g; p}' "$1" | tr ' ' '\n' | sed '/^$/d; s/\x01/ /g' |
        while IFS= read -r name; do realpath -m -s -- "$name"; done | LC_ALL=C sort -u
}

# windres_alone ARGS...: runs windres alone with ARGS under strace in the
# case's directory, one trace per process so that no call is split across
# lines, and puts the files it opened in ./want.
windres_alone() {
    rm -f trace.*
    strace -ff -qq -e trace=openat -o "$PWD/trace" "$real_windres" "$@" >out 2>&1 ||
        { cat out; fail "windres alone failed: $*"; }
    opened trace >want
    rm -f trace.*
}

# check NAME RECORD COMMAND...: runs COMMAND in the case's directory and
# compares RECORD with what windres alone opened.
check() {
    name=$1
    record=$2
    shift 2
    "$@" >out 2>&1 || { cat out; fail "$name: the compile failed"; return; }
    if [ ! -f "$record" ]; then
        fail "$name: no record $record"
        return
    fi
    listed "$record" >got
    if ! cmp -s want got; then
        fail "$name: the record differs from what windres opened"
        diff want got
    fi
    echo "$name: $(wc -l <want) files"
}

# in_case NAME: a fresh directory for the case.
in_case() {
    cd "$work" && mkdir -p "$1" && cd "$1" || exit 1
}

icon=$source_dir/examples/hello/hello.ico

in_case example
cp "$source_dir/examples/hello/hello.rc" "$source_dir/examples/hello/version.h" \
    "$source_dir/examples/hello/hello.ico" "$source_dir/examples/hello/hello.manifest" .
windres_alone -i hello.rc -O coff -o hello.rbj
check example hello.rbj.d rcl -i hello.rc -o hello.rbj

in_case byte_order_mark
printf '\357\273\277#include "ids.h"\n1 ICON "app.ico"\n' >hello.rc
echo '#define IDS 1' >ids.h
cp "$icon" app.ico
windres_alone -i hello.rc -O coff -o hello.rbj
check byte_order_mark hello.rbj.d rcl -i hello.rc -o hello.rbj

in_case macros_and_expressions
cat >hello.rc <<'RC'
#define VERSION_INFO(name, file) 1 VERSIONINFO FILEVERSION 1,0,0,0 \
  BEGIN BLOCK "StringFileInfo" BEGIN BLOCK "040904b0" BEGIN \
  VALUE "ProductName", name VALUE "OriginalFilename", file END END END
#define IDR_BASE 100
#define HELP_FILE "app.chm"
VERSION_INFO("app", "app.exe")
(IDR_BASE + 1) RCDATA "a.bin"
IDR_BASE + 3 RCDATA "b.bin"
4 RCDATA HELP_FILE
5 RCDATA { "not a file", 1, 2 }
6 MYTYPE DISCARDABLE "c.dat"
7 ICON "app.ico"
RC
for f in a.bin b.bin c.dat app.chm app.exe; do echo "$f" >"$f"; done
cp "$icon" app.ico
windres_alone -i hello.rc -O coff -o hello.rbj
check macros_and_expressions hello.rbj.d rcl -i hello.rc -o hello.rbj

in_case search_path
mkdir inc
cat >hello.rc <<'RC'
#include "config.h"
#if USE_NEW
2 RCDATA "new.bin"
#else
2 RCDATA "old.bin"
#endif
RC
echo '#define USE_NEW 1' >inc/config.h
echo new >new.bin
echo old >old.bin
CPATH=$PWD/inc
export CPATH
windres_alone -i hello.rc -O res -o hello.res
check search_path hello.res.d rcl -i hello.rc -r hello.res
unset CPATH

in_case script_directory
mkdir -p res/inc
echo '#include "inc/a.rc"' >res/hello.rc
echo '1 RCDATA "data.bin"' >res/inc/a.rc
echo data >res/data.bin
echo decoy >res/inc/data.bin
windres_alone -i res/hello.rc -O coff -o res/hello.rbj
check script_directory res/hello.rbj.d rcl -i res/hello.rc -o res/hello.rbj
echo first >data.bin
windres_alone -i res/hello.rc -O coff -o res/hello.rbj
check working_directory_first res/hello.rbj.d rcl -i res/hello.rc -o res/hello.rbj

in_case gprbuild
mkdir obj src "my icons"
cat >src/app.rc <<'RC'
#include <windows.h>
#include "ids.h"
1 ICON "my app.ico"
CREATEPROCESS_MANIFEST_RESOURCE_ID RT_MANIFEST "app.manifest"
RC
echo '#define IDS 1' >"my icons/ids.h"
cp "$icon" "my icons/my app.ico"
echo '<assembly/>' >src/app.manifest
cd obj || exit 1
windres_alone -I"$work/gprbuild/src" -I "../my icons" -i "$work/gprbuild/src/app.rc" -o app.coff
check gprbuild app.d x86_64-w64-mingw32-resweld-windres --depfile=app.d -I"$work/gprbuild/src" \
    -I "../my icons" -i "$work/gprbuild/src/app.rc" -o app.coff

exit $failed
