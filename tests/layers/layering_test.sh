#!/bin/sh
# Shows that the build enforces the layers: in a scratch copy of the
# sources, an include of a higher layer's header makes the lower layer's
# library fail to build. The untouched copy is built first, so that a
# build broken for any other reason never counts as enforcement.
# Usage: layering_test.sh SOURCE_DIR CMAKE
set -u
source_dir=$1
cmake=$2

. "$(dirname "$0")/../support/common.sh"

mkdir "$work/src"
(cd "$source_dir" && tar cf - --exclude=./build --exclude=./.git .) | (cd "$work/src" && tar xf -)
"$cmake" -S "$work/src" -B "$work/build" -DRESWELD_BUILD_TESTS=OFF >"$work/log" 2>&1 ||
    { cat "$work/log"; echo "FAIL: the untouched copy does not configure"; exit 1; }

build() {
    "$cmake" --build "$work/build" --target "$1" >"$work/log" 2>&1
}

layers="resweld_base resweld_platform resweld_run resweld_resources resweld_binder resweld_driver"
for layer in $layers; do
    build "$layer" || { cat "$work/log"; echo "FAIL: the untouched $layer does not build"; exit 1; }
done

# upward FILE HEADER TARGET: FILE including HEADER must break TARGET.
upward() {
    file=$work/src/$1
    cp "$file" "$file.orig"
    printf '#include "%s"\n' "$2" >>"$file"
    if build "$3"; then
        fail "$1 builds with #include \"$2\""
    elif ! grep -q -F "$2" "$work/log"; then
        cat "$work/log"
        fail "$3 failed, but not on $2"
    fi
    mv "$file.orig" "$file"
}

upward src/platform/posix/clock.cpp driver.h resweld_platform
upward src/platform/posix/files.cpp binder_file.h resweld_platform
upward src/platform/posix/process.cpp runner.h resweld_platform
upward src/resources/update.cpp driver.h resweld_resources
upward src/resources/update.cpp main_unit.h resweld_resources
upward src/run/runner.cpp update.h resweld_run
upward src/base/fold.cpp platform.h resweld_base
upward src/adapter/1_plan_job.cpp runner.h resweld_adapter

# And the restored copy builds again: each failure came from its include.
for layer in $layers; do
    build "$layer" || fail "the restored $layer does not build"
done
exit $failed
