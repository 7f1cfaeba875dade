#!/bin/sh
# A main unit in a file with capitals (Hello.adb: its unit is hello, and
# gnatbind names the binder file b~Hello.adb), cross-built with mingw-w64 in
# one gnatmake command through the installed x86_64-w64-mingw32-resweld and
# its windres adapters: the reference is found whatever its letters and
# names the script as it spells it, "Hello.rc" or "hello.rc". The bundled
# example's resources are read back from Hello.exe, and after a new icon
# (its old date kept) from the relinked one.
# Usage: main_in_capitals_test.sh PREFIX SOURCE_DIR
set -u
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
. "$(dirname "$0")/../support/common.sh"
example=$source_dir/examples/hello

# gnatmake_hello [SWITCHES]: builds Hello.adb in the working directory.
gnatmake_hello() {
    PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH" WINDRES=x86_64-w64-mingw32-windres \
        x86_64-w64-mingw32-gnatmake "$@" Hello.adb --GNATLINK=x86_64-w64-mingw32-resweld \
        >"$work/out" 2>&1 || { cat "$work/out"; fail "$case: gnatmake failed"; }
}

# The data of the first RT_ICON resource of a windres listing.
icon_data() {
    sed -n '/RT_ICON/,/^END/p' "$1" | grep '^  0x'
}

for script in Hello.rc hello.rc; do
    case=$script
    mkdir "$work/$case" && cd "$work/$case" || exit 1
    cp -p "$example/hello.ico" "$example/hello.manifest" "$example/version.h" .
    cp -p "$example/hello.rc" "$script"
    sed "s/\"hello.rc\"/\"$script\"/" "$example/hello.adb" >Hello.adb
    gnatmake_hello
    cat "$work/out"
    # gnatlink removes the binder file when it is done.
    object=${script%.rc}.rbj
    grep -q -x "rcl -i $script -o $object" "$work/out" || fail "$case: $script was not compiled"
    x86_64-w64-mingw32-windres -i Hello.exe -O rc >"$work/back.rc" 2>&1 ||
        { fail "$case: no resources in Hello.exe"; continue; }
    grep -q -F 'VALUE "FileDescription", "Hello, linked through resweld"' "$work/back.rc" ||
        fail "$case: no version resource in Hello.exe"
    grep -q -F 'resweld.example.hello' "$work/back.rc" || fail "$case: no manifest in Hello.exe"
    icon_data "$work/back.rc" >"$work/icon.before"
    [ -s "$work/icon.before" ] || fail "$case: no icon in Hello.exe"

    # Other bytes in the icon, with its old date: content decides.
    cp -p hello.ico "$work/old.ico"
    printf '\001\002\003\377\004\005\006\377' | dd of=hello.ico bs=1 seek=600 conv=notrunc 2>/dev/null
    touch -r "$work/old.ico" hello.ico
    gnatmake_hello -b -l
    grep -q -x "rcl -i $script -o $object" "$work/out" || fail "$case: the new icon was not compiled"
    x86_64-w64-mingw32-windres -i Hello.exe -O rc >"$work/back.rc" 2>&1
    icon_data "$work/back.rc" >"$work/icon.after"
    echo '1 ICON "hello.ico"' >"$work/icon_only.rc"
    x86_64-w64-mingw32-windres -i "$work/icon_only.rc" -O rc >"$work/icon_only.out"
    icon_data "$work/icon_only.out" >"$work/icon.want"
    cmp -s "$work/icon.before" "$work/icon.after" && fail "$case: Hello.exe kept the old icon"
    cmp -s "$work/icon.want" "$work/icon.after" || fail "$case: Hello.exe does not carry the new icon"
done

exit $failed
