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
resweld-windres.txt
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
share/man/man1/i686-w64-mingw32-resweld-windres.1.gz
share/man/man1/i686-w64-mingw32-resweld.1.gz
share/man/man1/resweld-windres.1.gz
share/man/man1/resweld.1.gz
share/man/man1/x86_64-w64-mingw32-resweld-windres.1.gz
share/man/man1/x86_64-w64-mingw32-resweld.1.gz
share/resweld/gprconfig/gnat.xml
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
# The man pages: roff text in the ZIP, gzipped on Linux, where each
# prefixed name is a link to its program's page.
for page in "$prefix"/share/man/man1/*; do
    [ -L "$page" ] && continue
    case $page in
    *.gz) text=$(gzip -dc "$page") || { fail "$page is not gzipped"; continue; } ;;
    *) text=$(cat "$page") ;;
    esac
    if command -v groff >/dev/null 2>&1; then
        warnings=$(printf '%s\n' "$text" | groff -man -ww -z 2>&1)
        [ -z "$warnings" ] || fail "groff warns about $page: $warnings"
    fi
done
for link in $(find "$prefix/share/man/man1" -type l); do
    target=$(readlink "$link")
    case $(basename "$link") in
    *-w64-mingw32-"$target") [ -f "$prefix/share/man/man1/$target" ] || fail "$link leads nowhere" ;;
    *) fail "$link is a link to $target" ;;
    esac
done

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
        for doc in LICENSE README.txt resweld.txt resweld-windres.txt; do
            # Text for Windows: every line ends in CR LF.
            lines=$(wc -l <"$unpacked/$doc")
            [ "$lines" -gt 10 ] && [ "$(grep -c "$cr\$" "$unpacked/$doc")" = "$lines" ] ||
                fail "$doc is not text with CR LF line ends"
        done
        grep -q "Apache License" "$unpacked/LICENSE" || fail "LICENSE is not the licence"
        # README.txt starts with what a user of the ZIP does: the first
        # commands unpack this ZIP and put its bin on PATH, and before the
        # README's own sections it sends no one to the sources' scripts,
        # which the ZIP does not hold.
        commands=$(tr -d '\r' <"$unpacked/README.txt" | sed -n 's/^       *\([a-z]\)/\1/p' | head -n 2)
        want="tar -xf $top.zip -C C:\\Tools
set PATH=C:\\Tools\\$top\\bin;%PATH%"
        [ "$commands" = "$want" ] || fail "README.txt's first commands are: $commands"
        sed '/^## /q' "$unpacked/README.txt" | grep -n -E '\./(examples|scripts)/' &&
            fail "README.txt starts with the sources' scripts"
        for page in resweld resweld-windres; do
            grep -q "^NAME" "$unpacked/$page.txt" && ! grep -q "$(printf '\b')" "$unpacked/$page.txt" ||
                fail "$page.txt is not the man page as plain text"
        done
        for program in $(cd "$unpacked" && find . -name '*.exe'); do
            sections=$("$objdump" -h "$unpacked/$program") || fail "objdump cannot read $program"
            echo "$sections" | grep -q '\.debug_' && fail "$program is not stripped"
        done
    fi
else
    fail "cpack made no ZIP"
fi

exit $failed
