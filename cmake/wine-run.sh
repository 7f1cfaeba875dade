#!/bin/sh
# Runs a Windows test program under wine for CTest: WINE PROGRAM ARGS...
# Its output goes through files, so the wine server that a first run starts
# never holds CTest's pipes open, and comes back with the CRs of the
# program's text-mode stdout dropped, so that CTest and GoogleTest's test
# discovery read the lines as a Linux program's.
wine=$1
shift
out=$(mktemp) && err=$(mktemp) || exit 1
"$wine" "$@" >"$out" 2>"$err" </dev/null
status=$?
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
rm -f "$out" "$err"
exit $status
