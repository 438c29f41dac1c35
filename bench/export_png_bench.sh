#!/usr/bin/env bash
# tackexport's PNG pages against ansilove drawing the same pages, on one core:
# interleaved pairs (ansilove, then tackexport) so that the load of a busy
# machine falls on both alike; medians and minimums of the wall times.
# ansilove draws ANSI art as one image a run, so it is timed both ways: the
# whole art as one tall image, and each page's art as an image of its own
# (one run a page, as a user makes page images with it).
#
#   bench/export_png_bench.sh [BUILD_DIR [PAIRS [CORE]]]
#       (defaults: build-release, built if missing; 7 pairs; core 0)
#
# The outputs go to a scratch folder under $TMPDIR (default /tmp); every page
# tackexport saves is synced, so the disk under it counts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
pairs=${2:-7}
core=${3:-0}
command -v ansilove >/dev/null || { echo "export_png_bench.sh: ansilove is not installed (Debian package ansilove)" >&2; exit 1; }
if [ ! -x "$build/bin/tackexport" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackexport >/dev/null
fi
tackexport=$(cd "$build" && pwd)/bin/tackexport
work=$(mktemp -d "${TMPDIR:-/tmp}/tackpngbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}

# Median and minimum of the numbers on standard input.
summary() {
    sort -g | awk '{ value[NR] = $1 } END {
        median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
        printf "%.3f %.3f\n", median, value[1] }'
}

news=$top/tests/data/export/news.scr
colours=$top/tests/data/export/colours.scr
# The example's body 300 times (438 pages), and the colour table 180 times
# (every colour on every background, 330 pages).
{ head -n 1 "$news"; for _ in $(seq 300); do sed -n '6,40p' "$news"; done; } > "$work/news.scr"
{ head -n 1 "$colours"; for _ in $(seq 180); do tail -n +2 "$colours"; done; } > "$work/colours.scr"

for bulletin in news colours; do
    screen=$work/$bulletin.scr
    "$tackexport" "$screen" "$work/$bulletin.ans"
    pages=$("$tackexport" --format=utf8 "$screen" - | wc -l)
    pages=$((pages / 25))
    # Each page's art on its own, as the art of one page starts: colours reset.
    mkdir -p "$work/$bulletin-art"
    awk -v dir="$work/$bulletin-art" 'BEGIN { RS = "\r\n"; ORS = "\r\n" }
        { page = int((NR - 1) / 25) + 1; file = sprintf("%s/%05d.ans", dir, page)
          if ((NR - 1) % 25 == 0) printf "\033[0m" > file
          print > file }' "$work/$bulletin.ans"
    whole=() each=() ours=()
    for pair in $(seq "$pairs"); do
        rm -rf "$work/out" && mkdir "$work/out"
        whole+=("$(seconds taskset -c "$core" ansilove -q -o "$work/out/whole.png" "$work/$bulletin.ans")")
        rm -rf "$work/out" && mkdir "$work/out"
        ours+=("$(seconds taskset -c "$core" "$tackexport" "$screen" "$work/out/page.png")")
        rm -rf "$work/out" && mkdir "$work/out"
        if [ "$pair" -le 3 ]; then
            each+=("$(seconds taskset -c "$core" bash -c 'for art in "$1"/*.ans; do
                ansilove -q -o "$2/${art##*/}.png" "$art"; done' - "$work/$bulletin-art" "$work/out")")
        fi
    done
    read -r oursMedian oursMin < <(printf '%s\n' "${ours[@]}" | summary)
    read -r wholeMedian wholeMin < <(printf '%s\n' "${whole[@]}" | summary)
    read -r eachMedian eachMin < <(printf '%s\n' "${each[@]}" | summary)
    printf '%s, %d pages, %d pairs on core %s (median / minimum, s):\n' "$bulletin" "$pages" "$pairs" "$core"
    printf '  tackexport pages          %6.3f / %6.3f\n' "$oursMedian" "$oursMin"
    printf '  ansilove, one image       %6.3f / %6.3f   tackexport %.2f / %.2f of it\n' \
        "$wholeMedian" "$wholeMin" "$(echo "$oursMedian / $wholeMedian" | bc -l)" \
        "$(echo "$oursMin / $wholeMin" | bc -l)"
    printf '  ansilove, a run a page    %6.3f / %6.3f   tackexport %.2f / %.2f of it (3 runs)\n' \
        "$eachMedian" "$eachMin" "$(echo "$oursMedian / $eachMedian" | bc -l)" \
        "$(echo "$oursMin / $eachMin" | bc -l)"
done
