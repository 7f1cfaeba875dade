#!/bin/sh
# Runs the installed x86_64-w64-mingw32-resweld-windres as gprbuild runs a
# WinRes compiler driver (in the object directory: --depfile, -I for each
# source directory, -i with the script's absolute name, -o the object) with
# the real cross windres, and checks the dependency file it writes against
# what gprbuild requires of one: the first rule's target is the -o text as
# it stands, the script is listed, every listed file exists and is named
# absolutely, blanks in names are escaped, and a failed compile leaves the
# old object and file as they were. Skipped (77) where the cross windres is
# not installed.
# Usage: depfile_test.sh PREFIX
set -u
prefix=$(cd "$1" && pwd)
command -v x86_64-w64-mingw32-windres >/dev/null 2>&1 || { echo "x86_64-w64-mingw32-windres is not installed"; exit 77; }

. "$(dirname "$0")/../support/common.sh"
. "$(dirname "$0")/depfile.sh"
driver=$prefix/bin/x86_64-w64-mingw32-resweld-windres

# A project's tree: src/ with the script, a header beside it and an icon
# with a blank in its name; inc/, another source directory, with a header
# and the manifest, found only through -I; extra/ for a relative switch.
src=$work/src
inc=$work/inc
obj=$work/obj
mkdir -p "$src" "$inc" "$obj" "$work/extra"
cp "$(dirname "$0")/../../examples/gprbuild/src/hello.ico" "$src/app icon.ico"
printf '<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0"/>\n' >"$inc/app.manifest"
printf '#define APP_NAME "app"\n' >"$src/names.h"
printf '#define APP_VERSION "1.0"\n' >"$inc/version.h"
printf '#define EXTRA 1\n' >"$work/extra/extra.h"
cat >"$src/app.rc" <<'RC'
#include <windows.h>
#include "names.h"
#include "version.h"
#ifdef WITH_EXTRA
#include "extra.h"
#endif
1 ICON "app icon.ico"
1 RT_MANIFEST "app.manifest"
STRINGTABLE
BEGIN
  1, APP_NAME
  2, APP_VERSION
END
RC
cp "$src/app.rc" "$src/my app.rc"

# compile DEPFILE_SWITCHES... -- ARGUMENTS...: runs the driver in obj/.
compile() {
    (cd "$obj" && "$driver" "$@") >"$work/out" 2>&1
}

# check_depfile FILE TARGET WANTED...: FILE's first rule has the target
# TARGET; its prerequisites are absolute names of existing files among which
# are WANTED (the script first).
check_depfile() {
    file=$1 target=$2
    shift 2
    [ -f "$file" ] || { fail "no $(basename "$file")"; return; }
    depfile_rules "$file" >"$work/rules"
    grep -q '^malformed' "$work/rules" && fail "$(basename "$file") is not make syntax: $(cat "$file")"
    first=$(sed -n '1s/^target\t//p' "$work/rules")
    [ "$first" = "$target" ] || fail "$(basename "$file") names the target '$first', not '$target'"
    depfile_prerequisites "$file" >"$work/listed"
    [ "$(head -n 1 "$work/listed")" = "$1" ] || fail "$(basename "$file") does not list the script first: $(cat "$file")"
    # A name may take a way round (obj/../extra/extra.h): the files count.
    : >"$work/resolved"
    while IFS= read -r listed; do
        case $listed in
        /*) [ -f "$listed" ] || fail "$(basename "$file") lists $listed, which does not exist" ;;
        *) fail "$(basename "$file") lists $listed, which is not absolute" ;;
        esac
        readlink -f "$listed" >>"$work/resolved"
    done <"$work/listed"
    for wanted in "$@"; do
        grep -q -x -F "$(readlink -f "$wanted")" "$work/resolved" ||
            fail "$(basename "$file") does not list $wanted: $(cat "$file")"
    done
}

echo "== the form gprbuild uses: --depfile=F, -I for each source directory"
compile --depfile=app.d -I"$src" -I"$inc" -i "$src/app.rc" -o app.coff || fail "the compile failed: $(cat "$work/out")"
[ -s "$obj/app.coff" ] || fail "no app.coff"
check_depfile "$obj/app.d" app.coff "$src/app.rc" "$src/names.h" "$inc/version.h" \
    "$src/app icon.ico" "$inc/app.manifest"
grep -q 'extra\.h' "$obj/app.d" && fail "app.d lists the header of an #ifdef not taken"
# Each blank in a prerequisite is escaped: none stands alone inside a name.
grep -q -F 'app\ icon.ico' "$obj/app.d" || fail "app.d does not escape the blank: $(cat "$obj/app.d")"

echo "== the two-argument form, and a relative switch, which starts in obj/"
compile --depfile app2.d -I"$src" -I"$inc" -I../extra -DWITH_EXTRA -i "$src/app.rc" -o app2.coff ||
    fail "the compile failed: $(cat "$work/out")"
check_depfile "$obj/app2.d" app2.coff "$src/app.rc" "$work/extra/extra.h" "$inc/version.h"

echo "== a script and an object whose names have a blank"
compile "--depfile=my app.d" -I"$src" -I"$inc" -i "$src/my app.rc" -o "my app.coff" ||
    fail "the compile failed: $(cat "$work/out")"
[ -s "$obj/my app.coff" ] || fail "no 'my app.coff'"
# gprbuild compares the target with the object's name as it stands.
head -n 1 "$obj/my app.d" | grep -q '^my app\.coff:' || fail "the target is not written raw: $(cat "$obj/my app.d")"
check_depfile "$obj/my app.d" "my app.coff" "$src/my app.rc" "$src/app icon.ico"
grep -q -F 'my\ app.rc' "$obj/my app.d" || fail "the script's blank is not escaped: $(cat "$obj/my app.d")"

echo "== a failed compile leaves the old object and its dependency file as they were"
printf 'app.coff: /nowhere/old.rc\n' >"$obj/app.d"
printf 'old object\n' >"$obj/app.coff"
printf '1 ICON "app icon.ico"\nthis is no statement\n' >"$src/broken.rc"
if compile --depfile=app.d -I"$src" -i "$src/broken.rc" -o app.coff; then
    fail "a broken script compiled"
fi
[ "$(cat "$obj/app.d")" = "app.coff: /nowhere/old.rc" ] || fail "the failed compile changed app.d: $(cat "$obj/app.d")"
[ "$(cat "$obj/app.coff")" = "old object" ] || fail "the failed compile changed app.coff"
left=$(ls -a "$obj" | grep -F .resweld-)
[ -z "$left" ] || fail "the failed compile left $left"

exit $failed
