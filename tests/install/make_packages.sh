#!/bin/sh
# Makes the packages of the build with CPack, the generators its
# configuration names, and unpacks them for the tests that use them: the
# tarball or ZIP with its top directory stripped into OUT/archive, the .deb
# with dpkg-deb into OUT/deb (its tree under OUT/deb/usr). The packages
# themselves stay in OUT/made.
# Usage: make_packages.sh CPACK BUILD_DIR OUT
set -eu
cpack=$1
build_dir=$2
out=$3

rm -rf "$out"
mkdir -p "$out/made" "$out/unpacked"
(cd "$build_dir" && "$cpack" -B "$out/made" >"$out/cpack.log" 2>&1) ||
    { cat "$out/cpack.log"; echo "cpack failed"; exit 1; }
for package in "$out"/made/*; do
    case $package in
    *.tar.gz | *.zip)
        (cd "$out/unpacked" && cmake -E tar xf "$package")
        set -- "$out"/unpacked/*
        [ $# = 1 ] && [ -d "$1" ] || { echo "$package has no single top directory"; exit 1; }
        mv "$1" "$out/archive"
        ;;
    *.deb)
        dpkg-deb -x "$package" "$out/deb"
        ;;
    esac
done
rmdir "$out/unpacked"
rm -rf "$out/made/_CPack_Packages"
