#!/bin/sh
# On a terminal the preprocessor's messages through the adapter are those
# of windres alone, byte for byte, gcc's colours included, though the
# adapter holds windres's standard error until the compile ends; a line
# that turns the colours off gets none, as alone. Skipped (77) without
# x86_64-w64-mingw32-windres or script (util-linux), which gives each
# command a terminal of its own.
# Usage: terminal_messages_test.sh ADAPTER
set -u
adapter=$1
windres=x86_64-w64-mingw32-windres
for tool in script $windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done

. "$(dirname "$0")/../support/common.sh"
mkdir "$work/bin"
cp "$adapter" "$work/bin/rcl"
cp "$adapter" "$work/bin/x86_64-w64-mingw32-resweld-windres"
PATH=$work/bin:$PATH
WINDRES=$windres
TERM=xterm
export PATH WINDRES TERM
cd "$work" || exit 1
printf '#include "app.h"\n#error boom\n' >err.rc
printf '#define APP 1\n' >app.h

# on_terminal FILE COMMAND: what COMMAND writes on a terminal, into FILE.
on_terminal() {
    file=$1
    shift
    script -qec "$*" /dev/null >"$file" 2>&1 && fail "$*: no failure"
}

esc=$(printf '\033')
on_terminal alone "$windres -i err.rc -o err.o"
grep -q "$esc" alone || fail "no colours from windres alone: $(cat alone)"
on_terminal through "rcl -i err.rc -o err.rbj"
cmp -s alone through || fail "rcl on a terminal says: $(cat -v through), alone: $(cat -v alone)"

on_terminal alone "$windres --preprocessor-arg=-fno-diagnostics-color err.rc err.o"
grep -q "$esc" alone && fail "colours from windres alone: $(cat -v alone)"
on_terminal through "x86_64-w64-mingw32-resweld-windres --preprocessor-arg=-fno-diagnostics-color err.rc err.o"
cmp -s alone through || fail "no colours asked: the adapter says: $(cat -v through), alone: $(cat -v alone)"
exit $failed
