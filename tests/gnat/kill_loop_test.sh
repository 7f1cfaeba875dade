#!/bin/sh
# Links of the bundled example, each killed: every round changes one input
# of hello.rc (the script, version.h, hello.ico or hello.manifest: new
# bytes, dated before or after the object), starts the link (gnatmake -b -l
# through the installed x86_64-w64-mingw32-resweld and its windres
# adapters) in a process group of its own, sends SIGKILL to the group at a
# random moment, then links again without a kill. After each round the
# program must hold the resources that a fresh compile of its files gives.
# Prints where the kills fell and the rounds that failed, each with what
# reproduces it. Skipped (77) where the cross GNAT is not installed.
# Usage: kill_loop_test.sh PREFIX SOURCE_DIR [ROUNDS [SEED]]
set -u
prefix=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
rounds=${3:-200}
seed=${4:-$(date +%s)}
for tool in x86_64-w64-mingw32-gnatmake x86_64-w64-mingw32-windres setsid /bin/kill; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
. "$(dirname "$0")/../support/common.sh"
hello=$work/hello
PATH="$prefix/bin:$prefix/libexec/resweld/windres:$PATH"
WINDRES=x86_64-w64-mingw32-windres
export PATH WINDRES

mkdir "$hello" && cd "$hello" || exit 1
cp -p "$source_dir/examples/hello/hello.adb" "$source_dir/examples/hello/hello.rc" \
    "$source_dir/examples/hello/version.h" "$source_dir/examples/hello/hello.ico" \
    "$source_dir/examples/hello/hello.manifest" .
link_command="x86_64-w64-mingw32-gnatmake -b -l hello.adb --GNATLINK=x86_64-w64-mingw32-resweld"
x86_64-w64-mingw32-gnatmake hello.adb --GNATLINK=x86_64-w64-mingw32-resweld >"$work/first" 2>&1 ||
    { cat "$work/first"; echo "the first build failed"; exit 1; }

# How long a link that compiles takes: the kills fall within it, and a
# little past it.
rm hello.rbj
start=$(date +%s%N)
$link_command >/dev/null 2>&1 || { echo "a link failed"; exit 1; }
span_ms=$((($(date +%s%N) - start) / 1000000 * 5 / 4 + 10))

# Each round's draw from the seed: the input, whether it is dated before
# or after the object, by how many seconds, and the kill's moment in ms:
# half of them in the link's first half, where the binder and resweld run.
awk -v seed="$seed" -v rounds="$rounds" -v span="$span_ms" 'BEGIN {
    srand(seed)
    for (i = 1; i <= rounds; i++)
        printf "%d %d %d %d\n", int(rand() * 4), int(rand() * 2), 1 + int(rand() * 100000),
            int(rand() * span * (rand() < 0.5 ? 0.5 : 1))
}' >"$work/draws"

# The resources of the program as they are, and as a fresh compile of its
# files gives them.
holds_fresh() {
    x86_64-w64-mingw32-windres -i hello.exe -O rc >"$work/exe.rc" 2>&1 || return 1
    x86_64-w64-mingw32-windres -i hello.rc -o "$work/fresh.o" 2>"$work/fresh.err" || return 1
    x86_64-w64-mingw32-windres -J coff -i "$work/fresh.o" -O rc >"$work/fresh.rc" 2>&1 || return 1
    cmp -s "$work/exe.rc" "$work/fresh.rc"
}

# change INPUT ROUND: new bytes in one input.
change() {
    case $1 in
        0) sed -i "s/VALUE \"CompanyName\", \"[^\"]*\"/VALUE \"CompanyName\", \"round $2\"/" hello.rc ;;
        1) sed -i "s/#define HELLO_VERSION \"[^\"]*\"/#define HELLO_VERSION \"1.0.$2.0\"/" version.h ;;
        2) printf '%04d' "$2" | dd of=hello.ico bs=1 seek=600 conv=notrunc 2>/dev/null ;;
        3) sed -i "s/resweld\.example\.hello[a-z0-9.]*/resweld.example.hello.r$2/" hello.manifest ;;
    esac
}
names="hello.rc version.h hello.ico hello.manifest"

round=0
failures=0
: >"$work/stages"
while read -r input after delta kill_ms; do
    round=$((round + 1))
    file=$(echo $names | cut -d' ' -f$((input + 1)))
    object_time=$(stat -c %Y hello.rbj 2>/dev/null || date +%s)
    change "$input" "$round"
    if [ "$after" = 1 ]; then
        touch -d "@$((object_time + delta % 100 + 1))" "$file"
        when=after
    else
        touch -d "@$((object_time - delta))" "$file"
        when=before
    fi
    # A group of its own, so that the kill takes gnatmake, gnatbind,
    # resweld, the adapter, windres, the preprocessor and the linker alike.
    setsid $link_command >"$work/killed.out" 2>&1 &
    group=$!
    sleep "$(awk -v ms="$kill_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    # The shell's own kill takes no negative process id.
    /bin/kill -s KILL -- "-$group" 2>/dev/null
    wait "$group" 2>/dev/null
    status=$?
    stage=$(grep -E '^(x86_64-w64-mingw32-gnat[a-z]+|x86_64-w64-mingw32-resweld|rcl) ' "$work/killed.out" |
        tail -n 1 | cut -d' ' -f1)
    [ "$status" = 137 ] || stage="none: the link had ended"
    echo "${stage:-before gnatbind}" >>"$work/stages"
    if ! $link_command >"$work/link.out" 2>&1; then
        failures=$((failures + 1))
        echo "FAIL: round $round ($file dated $when the object, killed at $kill_ms ms): the link failed"
        cat "$work/link.out"
    elif ! holds_fresh; then
        failures=$((failures + 1))
        echo "FAIL: round $round ($file dated $when the object, killed at $kill_ms ms, last started: ${stage:-nothing}): the program holds other resources"
        diff "$work/exe.rc" "$work/fresh.rc" | head -n 10
        cat "$work/link.out"
    fi
done <"$work/draws"

echo "seed $seed, $rounds rounds in links of about $span_ms ms, the last program started when killed:"
sort "$work/stages" | uniq -c
echo "$failures of $rounds rounds failed"
[ "$failures" = 0 ] || failed=1
exit $failed
