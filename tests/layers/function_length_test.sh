#!/bin/sh
# No function in src/ is longer than 70 lines, from the line that names it
# to its closing brace, as Universal Ctags reads the sources. The functions
# below stand exempt while their files are rewritten; an exemption no
# longer needed is said, to be removed.
# Usage: function_length_test.sh SOURCE_DIR
set -u
source_dir=$1
limit=70
exempt="src/resources/scan_record.cpp:write_scan_record src/base/compile_record.cpp:parse_compile_record"

ctags --version 2>/dev/null | grep -q "Universal Ctags" ||
    { echo "Universal Ctags is not installed"; exit 77; }
cd "$source_dir" || exit 1
lengths=$(ctags -R --languages=C++ --kinds-C++=f --fields=+ne -x \
                --_xformat='%{end} %{line} %F:%N' src) || { echo "FAIL: ctags failed"; exit 1; }
# A reading with no function, or none with its end, would pass anything.
count=$(printf '%s\n' "$lengths" | awk '$1 ~ /^[0-9]+$/ && $1 > $2 {n++} END {print n + 0}')
[ "$count" -ge 100 ] || { echo "FAIL: ctags measured $count functions"; exit 1; }

status=0
long=$(printf '%s\n' "$lengths" | awk -v limit=$limit '$1 ~ /^[0-9]+$/ && $1 - $2 + 1 > limit {
    print $3, $1 - $2 + 1 }')
for name in $(printf '%s\n' "$long" | awk '{print $1}' | sort -u); do
    lines=$(printf '%s\n' "$long" | awk -v n="$name" '$1 == n {print $2; exit}')
    case " $exempt " in
        *" $name "*) echo "exempt: $name, $lines lines" ;;
        *) echo "FAIL: $name is $lines lines long, more than $limit"; status=1 ;;
    esac
done
for name in $exempt; do
    printf '%s\n' "$long" | awk '{print $1}' | grep -qx "$name" ||
        echo "note: $name is no longer over $limit lines; remove its exemption"
done
[ $status = 0 ] && echo "$count functions, none over $limit lines but the exempt"
exit $status
