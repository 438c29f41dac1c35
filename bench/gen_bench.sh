#!/usr/bin/env bash
# The generator on large texts, against two floors written in C:
#
# - its wall time, saving the screen file, against bench/save_floor.c, which
#   reads the input, writes as many bytes as the screen file has to a new file,
#   flushes it to the disk and renames it over the old one;
# - its CPU time writing the screen file to /dev/null against bench/framer.c,
#   a minimal framer whose body lines are checked to be tackgen's byte for
#   byte at every size.
#
# The runs are interleaved, each pair in turns of which goes first, and each
# ratio is taken within its pair; the median and the smallest ratio are shown.
# Peak memory at 1 MB and at each size.
#
#   bench/gen_bench.sh [BUILD_DIR [SIZES_MB [RUNS]]]
#       (default: build-release, built if missing; "5 50 500"; 11)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
sizes=${2:-5 50 500}
runs=${3:-11}
if [ ! -x "$build/bin/tackgen" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackgen >/dev/null
fi
build=$(cd "$build" && pwd)
tackgen=$build/bin/tackgen
work=$(mktemp -d /tmp/tackgenbench-XXXXXX)
trap 'rm -rf "$work"' EXIT
cd "$work"
for tool in framer save_floor timed; do cc -O2 -o "$tool" "$top/bench/$tool.c"; done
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

PeakKiB() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }
# Median and smallest of a column of numbers.
MedianAndLeast() { sort -g | awk '{ v[NR] = $1 } END { printf "%.2f %.2f\n", v[int((NR + 1) / 2)], v[1] }'; }
Median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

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
    : > pairs
    for ((run = 0; run < runs; ++run)); do
        Settings big.txt BIG.SCR
        if ((run % 2 == 0)); then
            read -r gen_wall _ < <(./timed - - "$tackgen" NEWS)
            read -r floor_wall _ < <(./timed - - ./save_floor big.txt "$screen_bytes" COPY.SCR)
        else
            read -r floor_wall _ < <(./timed - - ./save_floor big.txt "$screen_bytes" COPY.SCR)
            read -r gen_wall _ < <(./timed - - "$tackgen" NEWS)
        fi
        Settings big.txt ''
        if ((run % 2 == 0)); then
            read -r _ gen_cpu < <(./timed - /dev/null "$tackgen" NEWS)
            read -r _ framer_cpu < <(./timed big.txt /dev/null ./framer "$prefix" "$suffix")
        else
            read -r _ framer_cpu < <(./timed big.txt /dev/null ./framer "$prefix" "$suffix")
            read -r _ gen_cpu < <(./timed - /dev/null "$tackgen" NEWS)
        fi
        echo "$gen_wall $floor_wall $gen_cpu $framer_cpu" >> pairs
    done
    # Instructions, which the load of the machine does not change (up to 50 MB,
    # since valgrind takes some fifty times as long).
    instructions=""
    if command -v valgrind >/dev/null && ((mb <= 50)); then
        Instructions() {  # Instructions INPUT COMMAND...: instructions of the command, output to /dev/null
            local input=$1
            shift
            valgrind --tool=callgrind --log-file=callgrind.log --callgrind-out-file=/dev/null "$@" \
                < "$input" > /dev/null
            awk '/refs:/ { gsub(",", "", $NF); print $NF }' callgrind.log
        }
        instructions="$(Instructions /dev/null "$tackgen" NEWS) $(Instructions big.txt ./framer "$prefix" "$suffix")"
    fi
    Settings big.txt BIG.SCR
    big_kib=$(PeakKiB "$tackgen" NEWS)
    rm -f BIG.SCR COPY.SCR
    column() { awk -v c="$1" '{ print $c }' pairs | Median; }
    read -r wall_median wall_least < <(awk '{ print $1 / $2 }' pairs | MedianAndLeast)
    read -r cpu_median cpu_least < <(awk '{ print $3 / $4 }' pairs | MedianAndLeast)
    printf 'input %d MB, screen file %.1f MB, %d interleaved pairs (medians; ratios within each pair)\n' \
        "$mb" "$(echo "$screen_bytes" | awk '{ print $1 / 1048576 }')" "$runs"
    printf '  wall, saving the file: tackgen %.3f s, floor %.3f s; ratio %.2fx, least %.2fx  (goal <= 1.2x)\n' \
        "$(column 1)" "$(column 2)" "$wall_median" "$wall_least"
    printf '  CPU, to /dev/null: tackgen %.3f s, framer %.3f s; ratio %.2fx, least %.2fx  (goal <= 1.2x)\n' \
        "$(column 3)" "$(column 4)" "$cpu_median" "$cpu_least"
    if [ -n "$instructions" ]; then
        echo "$instructions" | awk '{ printf "  instructions, to /dev/null: tackgen %.1f million, framer %.1f million; ratio %.2fx (callgrind)\n", $1 / 1e6, $2 / 1e6, $1 / $2 }'
    fi
    printf '  peak memory: %d KiB at 1 MB input, %d KiB at %d MB  (goal: flat)\n' \
        "$small_kib" "$big_kib" "$mb"
done
