#!/bin/sh
# No function in src/ is longer than 70 lines, from the line that names it
# to its closing brace, as Universal Ctags reads the sources.
# Usage: function_length_test.sh SOURCE_DIR
set -u
source_dir=$1
limit=70

ctags --version 2>/dev/null | grep -q "Universal Ctags" ||
    { echo "Universal Ctags is not installed"; exit 77; }
cd "$source_dir" || exit 1
lengths=$(ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x \
                --_xformat='%{end} %{line} %F:%N' src) || { echo "FAIL: ctags failed"; exit 1; }
# A reading with no function, or none with its end, would pass anything.
count=$(printf '%s\n' "$lengths" | awk '$1 ~ /^[0-9]+$/ && $1 > $2 {n++} END {print n + 0}')
[ "$count" -ge 100 ] || { echo "FAIL: ctags measured $count functions"; exit 1; }

long=$(printf '%s\n' "$lengths" | awk -v limit=$limit '$1 ~ /^[0-9]+$/ && $1 - $2 + 1 > limit {
    print "FAIL: " $3 " is " ($1 - $2 + 1) " lines long, more than " limit }' | sort -u)
[ -z "$long" ] || { printf '%s\n' "$long"; exit 1; }
echo "$count functions, none over $limit lines"
