#!/bin/sh
# rcl and the driver form with llvm-windres (WINDRES) behind the adapter: a
# script that takes its icon only where _WIN32 is defined, as it is for the
# mingw target that llvm-windres preprocesses for, compiles to the object
# that windres alone makes, and the record (and a depfile asked for in
# Meson's form) lists the icon and the header; also with that windres as
# the `windres` on PATH, a link to it, and no WINDRES. A windres that runs no
# preprocessor but its own (llvm-windres 14) is named in one line on
# standard error. Skipped (77) where WINDRES is not installed.
# Usage: llvm_windres_test.sh ADAPTER SOURCE_DIR WINDRES
set -u
adapter=$1
source_dir=$(cd "$2" && pwd)
windres=$3
command -v "$windres" >/dev/null 2>&1 || { echo "$windres is not installed"; exit 77; }

. "$(dirname "$0")/../support/common.sh"
mkdir -p "$work/bin" "$work/src dir"
cp "$adapter" "$work/bin/rcl"
cp "$adapter" "$work/bin/x86_64-w64-mingw32-resweld-windres"
export PATH="$work/bin:$PATH" WINDRES="$windres"
cd "$work/src dir"
cp "$source_dir/examples/hello/hello.ico" app.ico
printf '#define TEXT_OF_APP "app"\n' >names.h
cat >app.rc <<'RC'
#include "names.h"
#ifdef _WIN32
1 ICON "app.ico"
#else
1 RCDATA { "not for Windows" }
#endif
STRINGTABLE BEGIN 1, TEXT_OF_APP END
RC
# The directory as a make rule writes it.
dir=$(pwd | sed 's/ /\\ /g')
"$windres" -i app.rc -O coff -o alone.o || fail "$windres alone cannot compile app.rc"

# one FORM OUTPUT RECORD TARGET ARGS...: compiles through the adapter.
one() {
    form=$1 output=$2 record=$3 target=$4
    shift 4
    "$@" >"$work/out" 2>"$work/err" || fail "$form: the adapter failed: $(cat "$work/err")"
    cmp -s alone.o "$output" || fail "$form: the object is not the one $windres alone makes"
    want="$target: $dir/app.rc $dir/names.h $dir/app.ico"
    [ "$(head -n 1 "$record")" = "$want" ] || fail "$form: $record holds: $(cat "$record")"
    if "$windres" --version | grep -q 'LLVM version 14\.'; then
        # The try with the adapter as its preprocessor fails unseen.
        [ "$(wc -l <"$work/err")" = 1 ] && grep -q "${WINDRES:-windres} (LLVM 14) runs clang" "$work/err" ||
            fail "$form: no line that $windres compiles alone: $(cat "$work/err")"
        ! grep -q -e 'clang: ' -e 'llvm-rc: ' "$work/err" || fail "$form: the try's messages: $(cat "$work/err")"
    else
        [ ! -s "$work/err" ] || fail "$form: messages: $(cat "$work/err")"
    fi
}

one rcl app.rbj app.rbj.d app.rbj rcl -i app.rc -o app.rbj
one meson app_res.o app_res.o.d app_res.o x86_64-w64-mingw32-resweld-windres app.rc app_res.o \
    --preprocessor-arg=-MD --preprocessor-arg=-MQapp_res.o --preprocessor-arg=-MFapp_res.o.d
# -MD lists system headers as gcc does, -MMD leaves them out.
printf '#include <windows.h>\n#include "app.rc"\n' >sys.rc
x86_64-w64-mingw32-resweld-windres sys.rc sys.o --preprocessor-arg=-MD --preprocessor-arg=-MFsys.d 2>"$work/err" ||
    fail "-MD: the adapter failed: $(cat "$work/err")"
grep -q '/windows\.h' sys.d || fail "-MD: no <windows.h> in sys.d: $(cat sys.d)"
x86_64-w64-mingw32-resweld-windres sys.rc sys.o --preprocessor-arg=-MMD --preprocessor-arg=-MFsys.d 2>"$work/err" ||
    fail "-MMD: the adapter failed: $(cat "$work/err")"
[ "$(cat sys.d)" = "sys.o: $dir/sys.rc $dir/app.rc $dir/names.h $dir/app.ico" ] ||
    fail "-MMD: sys.d holds: $(cat sys.d)"

# A failing compile says what windres alone says (after that one line).
printf '1 ICON "none.ico"\n' >bad.rc
"$windres" -i bad.rc -O coff -o bad.o 2>"$work/alone" && fail "$windres alone compiles bad.rc"
rcl -i bad.rc -o bad.rbj 2>"$work/err" && fail "rcl compiles bad.rc"
if "$windres" --version | grep -q 'LLVM version 14\.'; then sed -i 1d "$work/err"; fi
cmp -s "$work/alone" "$work/err" || fail "bad.rc: rcl says: $(cat "$work/err"), alone: $(cat "$work/alone")"

# Headers named the Windows way, which only the adapter's links find: the
# record lists each as the file it is, as with GNU windres.
if ! "$windres" --version | grep -q 'LLVM version 14\.'; then
    mkdir -p ../res sub
    printf '#define IDS 1\n' >../res/ids.h
    printf '#define SUB_IDS 2\n' >sub/ids.h
    printf '#include "..\\res\\ids.h"\n#include "sub\\ids.h"\n1 RCDATA { "x" }\n' >win.rc
    rcl -i win.rc -o win.rbj 2>"$work/err" || fail "backslash includes: rcl failed: $(cat "$work/err")"
    [ "$(head -n 1 win.rbj.d)" = "win.rbj: $dir/win.rc $dir/../res/ids.h $dir/sub/ids.h" ] ||
        fail "backslash includes: win.rbj.d holds: $(cat win.rbj.d)"
fi

ln -s "$(command -v "$windres")" "$work/bin/windres"
unset WINDRES
rm -f app.rbj app.rbj.d
one "rcl with windres on PATH" app.rbj app.rbj.d app.rbj rcl -i app.rc -o app.rbj
exit $failed
