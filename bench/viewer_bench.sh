#!/usr/bin/env bash
# The viewer showing a 10,000-line coloured screen file, beside the same text
# as plain UTF-8 with colour escapes:
#
# - all keys typed ahead through a pipe, the screen going to a file: bytes
#   sent and CPU time, against `cat` copying the plain text;
# - every page drawn on an 80 x 25 pseudo-terminal (bench/pty_pacer.c), each
#   key typed the moment its page is complete: tackvue against `less -R` on
#   the plain text and against bench/page_floor.c, which only answers each key
#   with the bytes tackvue sent for that page. Each program's pages are
#   recorded once; every run is paced by them and must show exactly them.
#   Interleaved runs, each ratio taken within its run, medians shown.
#
#   bench/viewer_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
#   TACK_BENCH_RUNS=N                      runs on the pseudo-terminal (default 11)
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
for tool in pty_pacer page_floor timed; do cc -O2 -o "$tool" "$top/bench/$tool.c"; done

Least() {  # Least RUNS COMMAND... : the smallest of the numbers the command prints
    local runs=$1 least=1e9 t
    shift
    for ((run = 0; run < runs; ++run)); do
        t=$("$@")
        least=$(awk -v a="$t" -v b="$least" 'BEGIN { print (a < b ? a : b) }')
    done
    echo "$least"
}
Median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# All keys waiting in the pipe at once: the console draws when it has to wait
# for a key, so with every key typed ahead only the first and the last page
# are drawn (a user who types ahead sees the same).
TypedAhead() { ./timed keys ahead.out "$tackvue" BIG.SCR | awk '{ print $2 }'; }
CatCpu() { ./timed plain.txt copy.txt cat | awk '{ print $2 }'; }
ahead_s=$(Least 5 TypedAhead)
cat_s=$(Least 5 CatCpu)

# Each program's pages, recorded once with a key after 2 ms of quiet.
Less() { env LESSCHARSET=utf-8 less -R plain.txt; }
./pty_pacer record "$pauses" vue.rec vue.pages "$tackvue" BIG.SCR >/dev/null
./pty_pacer record "$pauses" less.rec less.pages env LESSCHARSET=utf-8 less -R plain.txt >/dev/null
# Paced by its pages, a program must show exactly what was recorded.
Paced() {  # Paced NAME COMMAND... : the command's CPU seconds
    local name=$1 seconds
    shift
    seconds=$(./pty_pacer pace "$name.pages" "$name.out" "$@")
    cmp -s "$name.out" "$name.rec" || { echo "viewer_bench.sh: $name showed other pages than recorded" >&2; exit 1; }
    echo "$seconds"
}
runs=${TACK_BENCH_RUNS:-11}
: > runs.txt
for ((run = 0; run < runs; ++run)); do
    vue=$(Paced vue "$tackvue" BIG.SCR)
    less=$(Paced less env LESSCHARSET=utf-8 less -R plain.txt)
    cp vue.pages floor.pages
    cp vue.rec floor.rec
    floor=$(Paced floor ./page_floor vue.rec vue.pages)
    echo "$vue $less $floor" >> runs.txt
done
column() { awk -v c="$1" '{ print $c }' runs.txt | Median; }

# Instructions, which the load of the machine does not change.
instructions=""
if command -v valgrind >/dev/null; then
    Instructions() {  # Instructions COMMAND... : instructions of the command, paced by tackvue's pages
        ./pty_pacer pace vue.pages callgrind.out valgrind --tool=callgrind --log-file=callgrind.log \
            --callgrind-out-file=/dev/null "$@" >/dev/null
        awk '/refs:/ { gsub(",", "", $NF); print $NF }' callgrind.log
    }
    instructions="$(Instructions "$tackvue" BIG.SCR) $(Instructions ./page_floor vue.rec vue.pages)"
fi

awk -v lines="$lines" -v file="$(stat -c %s BIG.SCR)" -v plain="$(stat -c %s plain.txt)" \
    -v ahead="$(stat -c %s ahead.out)" -v ahead_s="$ahead_s" -v cat="$cat_s" \
    -v pages="$((pauses + 1))" -v runs="$runs" -v vue_bytes="$(stat -c %s vue.rec)" \
    -v less_bytes="$(stat -c %s less.rec)" -v vue="$(column 1)" -v less="$(column 2)" \
    -v floor="$(column 3)" -v instructions="$instructions" \
    -v vue_less="$(awk '{ print $1 / $2 }' runs.txt | Median)" \
    -v vue_floor="$(awk '{ print $1 / $3 }' runs.txt | Median)" 'BEGIN {
    printf "screen file               %d lines, %d bytes, %d pages\n", lines, file, pages
    printf "plain UTF-8 + escapes     %d bytes (%.1f per line)\n", plain, plain / lines
    printf "cat of it, CPU            %.4f s\n", cat
    printf "all keys typed ahead (a pipe in, a file out)\n"
    printf "  bytes to the terminal   %d\n", ahead
    printf "  tackvue CPU             %.4f s (%.1f times cat)\n", ahead_s, (cat > 0 ? ahead_s / cat : 0)
    printf "every page drawn on a pseudo-terminal, each key the moment its page is complete\n"
    printf "(medians of %d interleaved runs; ratios within each run)\n", runs
    printf "  tackvue                 %.4f s, %d bytes (%.2f times plain)\n", vue, vue_bytes, vue_bytes / plain
    printf "  less -R                 %.4f s, %d bytes\n", less, less_bytes
    printf "  floor, tackvue'\''s bytes  %.4f s\n", floor
    printf "  tackvue / less -R       %.2f (goal <= 0.15)\n", vue_less
    printf "  tackvue / floor         %.2f (goal <= 1.25)\n", vue_floor
    if (instructions != "") {
        split(instructions, count, " ")
        printf "  instructions            tackvue %.1f million, floor %.1f million (callgrind)\n", count[1] / 1e6, count[2] / 1e6
    }
}'
