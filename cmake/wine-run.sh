#!/bin/sh
# Runs a Windows test program under wine for CTest: WINE PROGRAM ARGS...
# Its output goes through files, so the wine server that a first run starts
# never holds CTest's pipes open, and comes back with the CRs of the
# program's text-mode stdout dropped, so that CTest and GoogleTest's test
# discovery read the lines as a Linux program's.
wine=$1
shift
out=$(mktemp) && err=$(mktemp) || exit 1
# Now and then, with many tests at once, wine fails to start a program: it
# ends at once with a failure and not a byte of output, where a GoogleTest
# program always prints its first line. Such a start is tried again, twice
# at most, and said on standard error; a test that ran and failed is not.
tries=0
while :; do
    "$wine" "$@" >"$out" 2>"$err" </dev/null
    status=$?
    tries=$((tries + 1))
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$tries" -eq 3 ]; then
        break
    fi
    echo "wine-run.sh: $1 did not start under wine (status $status), trying again" >&2
done
tr -d '\r' <"$out"
tr -d '\r' <"$err" >&2
rm -f "$out" "$err"
exit $status
