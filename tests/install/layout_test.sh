#!/bin/sh
# Checks that the installed tree under PREFIX and the package CPack makes
# of the build both hold exactly the expected files; for Windows, also that
# the package's programs are stripped.
# Usage: layout_test.sh PREFIX CPACK BUILD_DIR EXE_SUFFIX [OBJDUMP]
set -u
prefix=$1
cpack=$2
build_dir=$3
exe=$4
objdump=${5:-}

. "$(dirname "$0")/../support/common.sh"

if [ "$exe" = .exe ]; then
    cat >"$work/expected" <<LIST
LICENSE
README.txt
bin/i686-w64-mingw32-resweld-windres.exe
bin/i686-w64-mingw32-resweld.exe
bin/resweld-windres.exe
bin/resweld.exe
bin/x86_64-w64-mingw32-resweld-windres.exe
bin/x86_64-w64-mingw32-resweld.exe
libexec/resweld/windres/rc.exe
libexec/resweld/windres/rcl.exe
libexec/resweld/windres/res2coff.exe
resweld.txt
share/man/man1/resweld-windres.1
share/man/man1/resweld.1
LIST
else
    cat >"$work/expected" <<LIST
bin/i686-w64-mingw32-resweld$exe
bin/i686-w64-mingw32-resweld-windres$exe
bin/resweld$exe
bin/resweld-windres$exe
bin/x86_64-w64-mingw32-resweld$exe
bin/x86_64-w64-mingw32-resweld-windres$exe
libexec/resweld/windres/rc$exe
libexec/resweld/windres/rcl$exe
libexec/resweld/windres/res2coff$exe
share/doc/resweld/LICENSE
share/man/man1/resweld-windres.1
share/man/man1/resweld.1
LIST
fi

(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort) >"$work/installed"
diff "$work/expected" "$work/installed" || fail "installed files differ from the list"

windres_dir=$prefix/libexec/resweld/windres
for tool in "$windres_dir/rc" "$windres_dir/rcl" "$windres_dir/res2coff" \
    "$prefix/bin/x86_64-w64-mingw32-resweld-windres" "$prefix/bin/i686-w64-mingw32-resweld-windres"; do
    cmp -s "$prefix/bin/resweld-windres$exe" "$tool$exe" ||
        fail "$tool$exe is not a copy of resweld-windres$exe"
done
for chain in x86_64-w64-mingw32 i686-w64-mingw32; do
    cmp -s "$prefix/bin/resweld$exe" "$prefix/bin/$chain-resweld$exe" ||
        fail "$chain-resweld$exe is not a copy of resweld$exe"
done
if [ -z "$exe" ]; then
    # Each program answers as itself: the adapter refuses this usage, and
    # resweld announces gnatlink, which an empty PATH cannot find.
    "$windres_dir/rcl" -x 2>/dev/null
    [ $? = 2 ] || fail "the installed rcl is not the adapter"
    out=$(cd "$work" && PATH= "$prefix/bin/resweld" 2>&1)
    [ $? = 4 ] && [ "$(echo "$out" | head -n 1)" = gnatlink ] || fail "the installed resweld said: $out"
    out=$(cd "$work" && PATH= "$prefix/bin/i686-w64-mingw32-resweld" 2>&1)
    [ $? = 4 ] && [ "$(echo "$out" | head -n 1)" = i686-w64-mingw32-gnatlink ] ||
        fail "the installed i686-w64-mingw32-resweld said: $out"
fi
if command -v groff >/dev/null 2>&1; then
    for page in resweld.1 resweld-windres.1; do
        warnings=$(groff -man -ww -z "$prefix/share/man/man1/$page" 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    done
fi

(cd "$build_dir" && "$cpack" -G ZIP -B "$work/package" >/dev/null) || fail "cpack failed"
set -- "$work"/package/*.zip
if [ -f "$1" ]; then
    top=$(basename "$1" .zip)
    (cd "$work" && cmake -E tar tf "$1") | sed -n "s|^$top/||p" | grep -v '/$' |
        LC_ALL=C sort >"$work/packed"
    diff "$work/expected" "$work/packed" || fail "the ZIP holds other files than the list"
    if [ "$exe" = .exe ]; then
        (cd "$work" && cmake -E tar xf "$1") || fail "cannot unpack the ZIP"
        unpacked=$work/$top
        cr=$(printf '\r')
        for doc in LICENSE README.txt resweld.txt; do
            # Text for Windows: every line ends in CR LF.
            lines=$(wc -l <"$unpacked/$doc")
            [ "$lines" -gt 10 ] && [ "$(grep -c "$cr\$" "$unpacked/$doc")" = "$lines" ] ||
                fail "$doc is not text with CR LF line ends"
        done
        grep -q "Apache License" "$unpacked/LICENSE" || fail "LICENSE is not the licence"
        grep -q "^NAME" "$unpacked/resweld.txt" && ! grep -q "$(printf '\b')" "$unpacked/resweld.txt" ||
            fail "resweld.txt is not the man page as plain text"
        for program in $(cd "$unpacked" && find . -name '*.exe'); do
            sections=$("$objdump" -h "$unpacked/$program") || fail "objdump cannot read $program"
            echo "$sections" | grep -q '\.debug_' && fail "$program is not stripped"
        done
    fi
else
    fail "cpack made no ZIP"
fi

exit $failed
