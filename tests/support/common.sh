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

# icon_data RC: the bytes of the icons in RC, a script that windres
# decompiled from a program (-O rc).
icon_data() {
    sed -n '/RT_ICON/,/^END/p' "$1" | grep '^  0x'
}

# new_icon_carried ICON BACK_RC: the icons of BACK_RC (the program after a
# build that followed new bytes in ICON) are those of ICON, and not those
# of $work/icon.before, the program's before the change.
new_icon_carried() {
    icon_data "$2" >"$work/icon.after"
    printf '1 ICON "%s"\n' "$1" >"$work/icon_only.rc"
    x86_64-w64-mingw32-windres -i "$work/icon_only.rc" -O rc >"$work/icon_only.back.rc" ||
        fail "windres cannot read the new icon"
    icon_data "$work/icon_only.back.rc" >"$work/icon.want"
    cmp -s "$work/icon.before" "$work/icon.after" && fail "the program kept the old icon"
    cmp -s "$work/icon.want" "$work/icon.after" || fail "the program does not carry the new icon"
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
