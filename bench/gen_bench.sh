#!/usr/bin/env bash
# The generator on large texts, against the floors: the durable floor of
# reading the input and writing and syncing an output of the screen file's
# size over an old one, and the CPU of a minimal framer in C (bench/framer.c) that writes the
# same body lines byte for byte. The runs are interleaved and each ratio is
# taken within one run; medians are shown. Peak memory at 1 MB and at the
# largest input.
#
#   bench/gen_bench.sh [BUILD_DIR [SIZES_MB [RUNS]]]
#       (default: build-release, built if missing; "50 500"; 9)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
sizes=${2:-50 500}
runs=${3:-9}
if [ ! -x "$build/bin/tackgen" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackgen >/dev/null
fi
build=$(cd "$build" && pwd)
tackgen=$build/bin/tackgen
work=$(mktemp -d /tmp/tackgenbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
cc -O2 -o framer "$top/bench/framer.c"
prefix=$'@1E@  \xba@1F@  '
suffix=$'  @1E@\xba \r\n'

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

# A double border in both colours, centred, with a title and a footer.
Settings() {  # Settings INPUT OUTPUT
    printf '%s\r\n' ';' '/BD' '/C' '@1E@' '/C' '@1F@' "$1" "$2" '/C' '/TBenchmark' 'The End' 'N' > NEWS.DAT
}

TIMEFORMAT='%3R %3U %3S'
Timed() {  # Timed COMMAND...: "wall cpu" in seconds, output to /dev/null
    { time "$@" >/dev/null; } 2>&1 | awk '{ printf "%s %.3f\n", $1, $2 + $3 }'
}
Median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
PeakKiB() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

MakeText $((1024 * 1024)) small.txt
Settings small.txt SMALL.SCR
small_kib=$(PeakKiB "$tackgen" NEWS)
for mb in $sizes; do
    MakeText $((mb * 1024 * 1024)) big.txt
    # The body lines of the framer are the screen file's, byte for byte.
    Settings big.txt ''
    "$tackgen" NEWS | tail -n +6 | head -n -4 > body.gen
    ./framer "$prefix" "$suffix" < big.txt > body.framer
    cmp -s body.gen body.framer || { echo "gen_bench.sh: the framer's lines differ from tackgen's" >&2; exit 1; }
    rm -f body.gen body.framer
    Settings big.txt BIG.SCR
    "$tackgen" NEWS
    screen_bytes=$(stat -c %s BIG.SCR)
    # Both replace a file of the same size: tackgen its screen file, the floor
    # its copy (whose old blocks are freed as tackgen's old screen file's are).
    cp BIG.SCR COPY.SCR
    : > ratios
    for _ in $(seq "$runs"); do
        Settings big.txt BIG.SCR
        read -r gen_wall _ < <(Timed "$tackgen" NEWS)
        read -r read_wall _ < <(Timed cat big.txt)
        read -r write_wall _ < <(Timed sh -c 'cat BIG.SCR > COPY.SCR && sync COPY.SCR')
        Settings big.txt ''
        read -r _ gen_cpu < <(Timed "$tackgen" NEWS)
        read -r _ framer_cpu < <(Timed ./framer "$prefix" "$suffix" < big.txt)
        echo "$gen_wall $read_wall $write_wall $gen_cpu $framer_cpu" >> ratios
    done
    Settings big.txt BIG.SCR
    big_kib=$(PeakKiB "$tackgen" NEWS)
    rm -f BIG.SCR COPY.SCR
    column() { awk -v c="$1" '{ print $c }' ratios | Median; }
    floor_ratio=$(awk '{ print $1 / ($2 + $3) }' ratios | Median)
    cpu_ratio=$(awk '{ print $4 / $5 }' ratios | Median)
    printf 'input %d MB, screen file %.1f MB, %d interleaved runs (medians)\n' \
        "$mb" "$(echo "$screen_bytes" | awk '{ print $1 / 1048576 }')" "$runs"
    printf '  tackgen                          %7.3f s\n' "$(column 1)"
    printf '  durable floor: read + write+sync %7.3f s + %.3f s\n' "$(column 2)" "$(column 3)"
    printf '  tackgen / floor                  %7.2fx  (goal <= 1.2x)\n' "$floor_ratio"
    printf '  CPU to /dev/null: tackgen %.3f s, framer %.3f s, ratio %.2fx  (goal <= 1.3x)\n' \
        "$(column 4)" "$(column 5)" "$cpu_ratio"
    printf '  peak memory: %d KiB at 1 MB input, %d KiB at %d MB  (goal: flat)\n' \
        "$small_kib" "$big_kib" "$mb"
done
