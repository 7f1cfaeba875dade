#!/bin/sh
# Checks the Linux packages that make_packages.sh made and unpacked under
# OUT: their names, the .deb's fields, that each holds exactly the files of
# the installed tree under PREFIX (the .deb with Debian's copyright file,
# changelog and lintian override for LICENSE), that the programs are
# stripped and linked as LINKAGE says (static or dynamic), and that the
# version is the same everywhere.
# Usage: package_test.sh OUT PREFIX VERSION LINKAGE
set -u
out=$1
prefix=$2
version=$3
linkage=$4

. "$(dirname "$0")/../support/common.sh"

tarball=$out/made/resweld-$version-Linux-x86_64.tar.gz
deb=$out/made/resweld_${version}_$(dpkg --print-architecture).deb
[ -f "$tarball" ] || fail "no $(basename "$tarball") among: $(ls "$out/made")"
[ -f "$deb" ] || fail "no $(basename "$deb") among: $(ls "$out/made")"

if [ -f "$deb" ]; then
    field() { dpkg-deb -f "$deb" "$1"; }
    [ "$(field Package)" = resweld ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [ "$(field Recommends)" = binutils-mingw-w64 ] || fail "Recommends: $(field Recommends)"
    [ "$(field Suggests)" = gnat-mingw-w64 ] || fail "Suggests: $(field Suggests)"
    echo "$(field Maintainer)" | grep -q -E '^[^<>]+ <[^@<> ]+@[^@<> ]+\.[a-z]+>$' ||
        fail "Maintainer: $(field Maintainer)"
    if [ "$linkage" = static ]; then
        [ -z "$(field Depends)" ] || fail "a static build depends on: $(field Depends)"
    else
        field Depends | grep -q libc6 || fail "a dynamic build depends on: $(field Depends)"
    fi
fi

list() { (cd "$1" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort); }
list "$prefix" >"$out/installed.list"
# The .deb: the install less LICENSE, with what Debian wants instead.
{
    grep -v -x share/doc/resweld/LICENSE "$out/installed.list"
    echo share/doc/resweld/changelog.gz
    echo share/doc/resweld/copyright
    [ "$linkage" = dynamic ] || echo share/lintian/overrides/resweld
} | LC_ALL=C sort >"$out/deb.list"
[ -z "$(find "$out/deb" -mindepth 1 -maxdepth 1 ! -name usr)" ] ||
    fail "the .deb installs outside /usr: $(ls "$out/deb")"
for root in "$out/archive" "$out/deb/usr"; do
    [ -d "$root" ] || { fail "nothing unpacked at $root"; continue; }
    expected=$out/installed.list
    [ "$root" = "$out/archive" ] || expected=$out/deb.list
    list "$root" | diff "$expected" - || fail "$root holds other files than expected"

    for program in "$root"/bin/* "$root"/libexec/resweld/windres/*; do
        described=$(file -b "$program")
        case $linkage:$described in
        static:*"statically linked"* | dynamic:*"dynamically linked"*) ;;
        *) fail "$program is not $linkage: $described" ;;
        esac
        case $described in
        *", stripped"*) ;;
        *) fail "$program is not stripped: $described" ;;
        esac
    done
    said=$("$root/bin/resweld-windres" --version)
    [ "$said" = "resweld-windres $version" ] || fail "resweld-windres --version said: $said"
    # The pages are made from the Markdown manual; each carries the version.
    for page in resweld resweld-windres; do
        title=$(echo "$page" | tr a-z A-Z)
        th=$(gzip -dc "$root/share/man/man1/$page.1.gz" | sed -n '/^\.TH /p')
        [ "$th" = ".TH \"$title\" \"1\" \"\" \"resweld $version\" \"User Commands\"" ] ||
            fail "the man page $page.1 has the header: $th"
    done
done
[ -s "$out/archive/share/doc/resweld/LICENSE" ] || fail "no LICENSE in the tarball"

doc=$out/deb/usr/share/doc/resweld
if [ -f "$doc/copyright" ]; then
    # Debian's format, pointing at the system's copy of the licence.
    grep -q -x 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$doc/copyright" &&
        grep -q -x 'License: Apache-2.0' "$doc/copyright" &&
        grep -q '/usr/share/common-licenses/Apache-2\.0' "$doc/copyright" ||
        fail "the copyright file is not in Debian's format: $(cat "$doc/copyright")"
    grep -q 'TERMS AND CONDITIONS' "$doc/copyright" && fail "the copyright file holds the licence"
fi
entry=$(gzip -dc "$doc/changelog.gz" | sed -n 1p)
[ "$entry" = "resweld ($version) unstable; urgency=medium" ] || fail "the changelog begins: $entry"

exit $failed
