# Sourced by the cross-GNAT link tests, after support/common.sh: a gnatlink
# on $work/wrap that is the cross linker (resweld runs the bare name), and
# the units the tests link.
mkdir "$work/wrap"
printf '#!/bin/sh\nexec x86_64-w64-mingw32-gnatlink "$@"\n' >"$work/wrap/gnatlink"
chmod +x "$work/wrap/gnatlink"

# in_dir DIR: makes DIR and goes there.
in_dir() {
    cd "$work" && mkdir -p "$1" && cd "$1" || exit 1
}

# main_adb FILE UNIT RESOURCE [WITHS]: FILE.adb, a main procedure UNIT
# that names RESOURCE in a linker option.
main_adb() {
    cat >"$1.adb" <<ADA
with Ada.Text_IO;
${4:-}
procedure $2 is
   pragma Linker_Options ("$3");
begin
   Ada.Text_IO.Put_Line ("Hello from $2.");
end $2;
ADA
}
