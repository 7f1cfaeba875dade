# Sourced by the shell tests: $work, a scratch directory removed at exit,
# and fail, which reports a failed check and lets the test go on; each test
# ends with `exit $failed`.
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# elaborated_units N: N library packages with elaboration code in the
# working directory, and $withs, the with clauses that name them all, for a
# main whose binder file grows with every unit.
elaborated_units() {
    withs=
    i=1
    while [ "$i" -le "$1" ]; do
        unit=$(printf 'elaborated_unit_%03d' "$i")
        printf 'package %s is\n   pragma Elaborate_Body;\n   Value : Integer;\nend %s;\n' \
            "$unit" "$unit" >"$unit.ads"
        printf 'package body %s is\nbegin\n   Value := %d;\nend %s;\n' "$unit" "$i" "$unit" >"$unit.adb"
        withs="$withs
with $unit;"
        i=$((i + 1))
    done
}
