#!/bin/sh
# Reads the resources back from every installed Windows program: the
# manifest and the version resource, the same in each copy of a program.
# Usage: resources_test.sh PREFIX WINDRES VERSION
set -u
prefix=$1
windres=$2
version=$3

. "$(dirname "$0")/../support/common.sh"
has() {
    printf '%s\n' "$rc" | grep -qF -- "$1" || fail "$program: no $1"
}

numbers=$(echo "$version.0.0.0" | cut -d. -f1-4 | sed 's/\./, /g')
for program in bin/resweld.exe bin/resweld-windres.exe bin/x86_64-w64-mingw32-resweld-windres.exe \
               libexec/resweld/windres/rc.exe libexec/resweld/windres/rcl.exe \
               libexec/resweld/windres/res2coff.exe; do
    rc=$("$windres" -i "$prefix/$program" -O rc 2>&1) || {
        fail "$program: windres cannot read its resources: $rc"
        continue
    }
    case $program in
        bin/resweld.exe) name=resweld ;;
        *) name=resweld-windres ;;
    esac
    has '1 24 /* RT_MANIFEST */'
    has '<activeCodePage xmlns=""http://schemas.microsoft.com/SMI/2019/WindowsSettings"">UTF-8</activeCodePage>'
    has '<longPathAware xmlns=""http://schemas.microsoft.com/SMI/2016/WindowsSettings"">true</longPathAware>'
    has '<supportedOS Id=""{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}""/>'
    has "FILEVERSION $numbers"
    has "PRODUCTVERSION $numbers"
    has "VALUE \"FileVersion\", \"$version\""
    has "VALUE \"ProductVersion\", \"$version\""
    has 'VALUE "ProductName", "resweld"'
    has "VALUE \"OriginalFilename\", \"$name.exe\""
    has 'VALUE "LegalCopyright", "Copyright 2026 the resweld authors. Apache License 2.0"'
    printf '%s\n' "$rc" | grep -q 'VALUE "FileDescription", "[^"]' || fail "$program: no FileDescription"
done
exit $failed
