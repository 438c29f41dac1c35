#!/usr/bin/env bash
# The generator on a large text: wall time against the plain cost of reading
# the input and writing an output of the screen file's size, against boxes(1)
# framing the same text, and peak memory at two input sizes.
#
#   bench/gen_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
if [ ! -x "$build/bin/tackgen" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackgen >/dev/null
fi
build=$(cd "$build" && pwd)
tackgen=$build/bin/tackgen
work=$(mktemp -d /tmp/tackgenbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"

# Ordinary lines of 20 to 75 characters, CR LF, the same text on every run.
MakeText() {  # MakeText BYTES FILE
    awk -v limit="$1" 'BEGIN {
        srand(7); split("the of and a to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other about out many then them these so some her would make like him into time has look two more write go see number no way could people my than first water been call who oil its now find long down day did get come made may part", w, " ");
        total = 0;
        while (total < limit) {
            n = 20 + int(rand() * 56); line = "";
            while (length(line) < n) line = line (line == "" ? "" : " ") w[1 + int(rand() * 100)];
            printf "%s\r\n", line; total += length(line) + 2;
        }
    }' > "$2"
}

Settings() {  # Settings INPUT OUTPUT
    printf '%s\r\n' ';' '/BD' '/C' '@1E@' '/C' '@1F@' "$1" "$2" '/C' '/TBenchmark' 'The End' 'N' > NEWS.DAT
}

Seconds() {  # Seconds COMMAND... : wall seconds, best of five
    local best=
    for _ in 1 2 3 4 5; do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null
        end=$(date +%s.%N)
        best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
    done
    echo "$best"
}

PeakKiB() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

MakeText $((50 * 1024 * 1024)) big.txt
MakeText $((1024 * 1024)) small.txt
Settings big.txt BIG.SCR
tackgen_s=$(Seconds "$tackgen" NEWS)
screen_bytes=$(stat -c %s BIG.SCR)
read_s=$(Seconds cat big.txt)
# The baseline writes the screen file's bytes and syncs them, as tackgen does.
write_s=$(Seconds sh -c 'cat BIG.SCR > COPY.SCR && sync COPY.SCR')
boxes_s=$(Seconds sh -c 'boxes -d stone -a c -s 80 big.txt > boxes.out')
# Without the disk: the screen file to standard output, against reading both files.
Settings big.txt ''
compute_s=$(Seconds sh -c "'$tackgen' NEWS > /dev/null")
catboth_s=$(Seconds sh -c 'cat big.txt BIG.SCR > /dev/null')

Settings big.txt BIG.SCR
big_kib=$(PeakKiB "$tackgen" NEWS)
Settings small.txt SMALL.SCR
small_kib=$(PeakKiB "$tackgen" NEWS)

awk -v t="$tackgen_s" -v r="$read_s" -v w="$write_s" -v b="$boxes_s" \
    -v c="$compute_s" -v cc="$catboth_s" \
    -v in_mb="$(stat -c %s big.txt)" -v out_mb="$screen_bytes" \
    -v big="$big_kib" -v small="$small_kib" 'BEGIN {
    printf "input %.1f MB, screen file %.1f MB\n", in_mb / 1048576, out_mb / 1048576
    printf "tackgen                      %7.3f s\n", t
    printf "cat input + cat output+sync  %7.3f s  (%.3f + %.3f)  ratio %.2fx (goal <= 1.5x)\n", r + w, r, w, t / (r + w)
    printf "to /dev/null: tackgen %.3f s, cat of both files %.3f s\n", c, cc
    printf "boxes -d stone -a c          %7.3f s  tackgen is %.0fx faster (goal >= 20x)\n", b, b / t
    printf "peak memory  1 MB input      %7d KiB\n", small
    printf "peak memory 50 MB input      %7d KiB  difference %d KiB (goal < 1024)\n", big, big - small
}'
