#!/usr/bin/env bash
# tackimport on large art: wall time (best of five) of 10 MB of code page 437
# ANSI art against `iconv -f CP437 -t UTF-8` over the same bytes, and the peak
# memory of art whose canvas grows with the file against art that draws the
# same screen over and over (its canvas stays 24 rows however long the file).
#
#   bench/import_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
#
# The art and the outputs go to a scratch folder under $TMPDIR (default /tmp).
# tackimport saves its screen file as every program does (synced before it is
# renamed), so it is timed twice: to a file there, and to standard output.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
if [ ! -x "$build/bin/tackimport" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"${TACK_JOBS:-$(nproc)}" --target tackimport >/dev/null
fi
tackimport=$(cd "$build" && pwd)/bin/tackimport
work=$(mktemp -d "${TMPDIR:-/tmp}/tackimportbench-XXXXXX")
trap 'rm -rf "$work"' EXIT
cc -O2 -o "$work/art_maker" "$top/bench/art_maker.c"

# The best wall time in seconds of five runs of a command, its output thrown away.
best_of_five() {
    local best= start end time
    for _ in 1 2 3 4 5; do
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        time=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$time < $best" | bc)" -eq 1 ]; then best=$time; fi
    done
    echo "$best"
}

# Peak resident memory in KB of one run of a command.
peak_kb() {
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1
}

megabytes=10
"$work/art_maker" $((megabytes * 1000000)) long >"$work/long.ans"
echo "art: $(stat -c %s "$work/long.ans") bytes of code page 437 ANSI art"

iconv=$(best_of_five iconv -f CP437 -t UTF-8 -o "$work/long.txt" "$work/long.ans")
tofile=$(best_of_five "$tackimport" --report-file="$work/report.txt" "$work/long.ans" "$work/long.scr")
piped=$(best_of_five "$tackimport" --report-file="$work/report.txt" "$work/long.ans" -)
rows=$(tr -dc '\n' <"$work/long.scr" | wc -c)
printf 'iconv -f CP437 -t UTF-8        %6.3f s\n' "$iconv"
printf 'tackimport to a file (synced)  %6.3f s  %.2f times iconv\n' "$tofile" "$(echo "$tofile / $iconv" | bc -l)"
printf 'tackimport to standard output  %6.3f s  %.2f times iconv\n' "$piped" "$(echo "$piped / $iconv" | bc -l)"
printf 'screen file: %d rows, %d bytes\n' "$rows" "$(stat -c %s "$work/long.scr")"

# Memory follows the canvas (2 bytes a cell), not the file.
for size in 1 10 40; do
    "$work/art_maker" $((size * 1000000)) long >"$work/art.ans"
    long=$(peak_kb "$tackimport" --report-file="$work/report.txt" "$work/art.ans" -)
    "$work/art_maker" $((size * 1000000)) screen >"$work/art.ans"
    screen=$(peak_kb "$tackimport" --report-file="$work/report.txt" "$work/art.ans" -)
    printf '%3d MB of art: %7d KB peak for a long canvas, %5d KB for one screen drawn over and over\n' \
        "$size" "$long" "$screen"
done
