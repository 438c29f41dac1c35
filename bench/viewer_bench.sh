#!/usr/bin/env bash
# The viewer showing a 10,000-line coloured screen file, keys piped in and the
# screen going to a file: bytes sent per shown line and CPU time, beside the
# same text as plain UTF-8 with colour escapes and the time `cat` takes to
# copy that.
#
#   bench/viewer_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
if [ ! -x "$build/bin/tackvue" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackvue >/dev/null
fi
build=$(cd "$build" && pwd)
tackvue=$build/bin/tackvue
work=$(mktemp -d /tmp/tackvuebench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C
lines=10000

# A bulletin as the generator shapes it: a clear line, a double border in
# yellow on blue around 77 columns of white-on-blue text, 79 columns a row.
awk -v lines="$lines" 'BEGIN {
    srand(7); split("the of and a to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other", w, " ");
    bar = ""; for (i = 0; i < 77; ++i) bar = bar "\315";
    printf "@CLS@\r\n@1E@\311%s\273\r\n", bar;
    for (n = 3; n < lines; ++n) {
        width = 20 + int(rand() * 50); text = "";
        while (length(text) < width) text = text (text == "" ? "" : " ") w[1 + int(rand() * 60)];
        pad = 77 - length(text); left = int(pad / 2);
        printf "@1E@\272@1F@%*s%s%*s@1E@\272\r\n", left, "", text, pad - left, "";
    }
    printf "@1E@\310%s\274\r\n", bar;
}' > BIG.SCR

# The same text for a colour terminal: the codes as SGR escapes, the
# characters in UTF-8.
sed -e 's/@CLS@/\x1b[2J\x1b[H/g' -e 's/@1E@/\x1b[0;93;44m/g' -e 's/@1F@/\x1b[0;97;44m/g' BIG.SCR |
    iconv -f CP437 -t UTF-8 > plain.txt

pauses=$(( lines / 24 ))
head -c $(( pauses * 2 )) /dev/zero | tr '\0' ' ' > keys

# Runs the command line in a shell of its own and prints the user + system
# seconds of that shell's children (the command alone, not what feeds it).
# Its exit code goes to the file status.
# (times writes to a file: in a pipe it would run in a subshell of its own.)
ChildCpu='eval "$1" >/dev/null 2>&1; echo $? > status; times > times.txt
    tail -1 times.txt | tr "ms" "  " | awk "{ print \$1 * 60 + \$2 + \$3 * 60 + \$4 }"'

Best() {  # Best RUNS COMMAND... : the smallest of the printed numbers
    local runs=$1 best=1e9 t
    shift
    for ((run = 0; run < runs; ++run)); do
        t=$("$@")
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (a < b ? a : b) }')
    done
    echo "$best"
}

# All keys waiting in the pipe at once: the console draws when it has to wait
# for a key, so with every key typed ahead only the first and the last page
# are drawn.
TypedAhead() { cat keys | bash -c "$ChildCpu" _ "'$tackvue' BIG.SCR > ahead.out"; }

# One key each time a page has reached the output: every page is drawn.
PacedKeys() {  # PacedKeys [OUTPUT]
    local previous=0 size out=${1:-paced.out}
    for ((key = 0; key < pauses; ++key)); do
        while size=$(stat -c %s "$out" 2>/dev/null || echo 0); [ "$size" = "$previous" ]; do :; done
        previous=$size
        printf ' '
    done
}

# The command on an 80 x 25 pseudo-terminal of its own (bench/pty_pacer.c),
# a space each time the screen has gone quiet and a q at the end; prints the
# command's user + system seconds. The pacer sleeps while the program works,
# so it takes nothing from the program's CPU or caches (a shell loop that
# looks at the output starts a process each time, a load beside the program).
OnPty() {  # OnPty OUTPUT COMMAND...
    local out=$1
    shift
    ./pty_pacer "$pauses" "$out" "$@"
}
Paced() {
    rm -f paced.out
    : > paced.out
    PacedKeys | bash -c "$ChildCpu" _ "'$tackvue' BIG.SCR > paced.out"
}

CatCpu() { bash -c "$ChildCpu" _ "cat plain.txt > copy.txt"; }

# Against less -R on the same text, both on a pseudo-terminal with every page
# drawn: interleaved runs, the ratio taken within each, the median shown.
# The floor beside them: a program that only waits for each key and writes a
# page of the same size.
cc -O2 -o pty_pacer "$top/bench/pty_pacer.c"
cc -O2 -o page_floor "$top/bench/page_floor.c"
runs=${TACK_BENCH_RUNS:-11}
: > against-less
for ((run = 0; run < runs; ++run)); do
    vue=$(OnPty vue-pty.out "$tackvue" BIG.SCR)
    less=$(OnPty less-pty.out env LESSCHARSET=utf-8 less -R plain.txt)
    page_bytes=$(( $(stat -c %s vue-pty.out) / (pauses + 1) ))
    floor=$(OnPty floor-pty.out ./page_floor "$page_bytes")
    echo "$vue $less $(stat -c %s vue-pty.out) $floor" >> against-less
done
Median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
vue_pty_s=$(awk '{ print $1 }' against-less | Median)
less_pty_s=$(awk '{ print $2 }' against-less | Median)
vue_less_ratio=$(awk '{ print ($2 > 0 ? $1 / $2 : 0) }' against-less | Median)
vue_pty_bytes=$(awk '{ print $3 }' against-less | Median)
floor_pty_s=$(awk '{ print $4 }' against-less | Median)

ahead_s=$(Best 5 TypedAhead)
paced_s=$(Best 3 Paced)
status=$(cat status)
cat_s=$(Best 5 CatCpu)
ahead_bytes=$(stat -c %s ahead.out)
paced_bytes=$(stat -c %s paced.out)
plain_bytes=$(stat -c %s plain.txt)
file_bytes=$(stat -c %s BIG.SCR)

awk -v lines="$lines" -v file="$file_bytes" -v paced="$paced_bytes" -v ahead="$ahead_bytes" \
    -v plain="$plain_bytes" -v paced_s="$paced_s" -v ahead_s="$ahead_s" -v cat="$cat_s" \
    -v status="$status" -v pages="$((pauses + 1))" -v vue_pty="$vue_pty_s" \
    -v less_pty="$less_pty_s" -v ratio="$vue_less_ratio" -v vue_pty_bytes="$vue_pty_bytes" \
    -v runs="$runs" -v floor_pty="$floor_pty_s" -v page_bytes="$page_bytes" 'BEGIN {
    printf "screen file               %d lines, %d bytes, %d pages\n", lines, file, pages
    printf "plain UTF-8 + escapes     %d bytes (%.1f per line)\n", plain, plain / lines
    printf "cat of it, CPU            %.3f s\n", cat
    printf "every page drawn\n"
    printf "  tackvue exit code       %d\n", status
    printf "  bytes to the terminal   %d (%.1f per line, %.2f times plain)\n", paced, paced / lines, paced / plain
    printf "  tackvue CPU             %.3f s (%.1f times cat)\n", paced_s, (cat > 0 ? paced_s / cat : 0)
    printf "all keys typed ahead\n"
    printf "  bytes to the terminal   %d\n", ahead
    printf "  tackvue CPU             %.3f s (%.1f times cat)\n", ahead_s, (cat > 0 ? ahead_s / cat : 0)
    printf "on a pseudo-terminal, every page drawn (medians of %d interleaved runs)\n", runs
    printf "  tackvue CPU             %.3f s, %d bytes\n", vue_pty, vue_pty_bytes
    printf "  less -R CPU             %.3f s\n", less_pty
    printf "  tackvue / less -R       %.2f (goal <= 0.15)\n", ratio
    printf "  floor, %d bytes a key   %.3f s\n", page_bytes, floor_pty
}'
