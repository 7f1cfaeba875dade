#!/bin/sh
# Debian's own checks of the .deb that make_packages.sh made under OUT:
# lintian reports no error. Skipped (77) where lintian is not installed.
# Usage: lintian_test.sh OUT
set -u
out=$1
command -v lintian >/dev/null 2>&1 || { echo "lintian is not installed"; exit 77; }

. "$(dirname "$0")/../support/common.sh"

set -- "$out"/made/*.deb
[ -f "$1" ] || { echo "FAIL: no .deb in $out/made"; exit 1; }
lintian "$1" >"$work/lintian" 2>&1
cat "$work/lintian"
grep -q '^E: ' "$work/lintian" && fail "lintian reports errors"
# A lintian that stops on its own failure says so with no tag at all.
grep -q -i 'internal error\|^lintian: ' "$work/lintian" && fail "lintian did not run through"
exit $failed
