#!/usr/bin/env bash
# tackexport on large bulletins: wall time (best of three) and peak memory of
# each format for the example bulletin's body repeated to about 440 pages;
# the PNG pages on one core and on four (byte for byte the same pages); the
# peak memory of a screen file 45 times as long; and the start-up of the text
# forms against tackvue's.
#
#   bench/export_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
#
# The outputs go to a scratch folder under $TMPDIR (default /tmp); every saved
# file is synced, so the disk under it counts.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
if [ ! -x "$build/bin/tackexport" ] || [ ! -x "$build/bin/tackvue" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackexport tackvue >/dev/null
fi
bin=$(cd "$build" && pwd)/bin
tackexport=$bin/tackexport
work=$(mktemp -d "${TMPDIR:-/tmp}/tackexportbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The best wall time in seconds of three runs of a command.
best_of_three() {
    local best= start end time
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$@" >/dev/null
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

# The clear code, then the news body lines 300 times: 10501 lines.
news=$top/tests/data/export/news.scr
{ head -n 1 "$news"; for _ in $(seq 300); do sed -n '6,40p' "$news"; done; } > "$work/big.scr"
pages=$("$tackexport" --format=utf8 "$work/big.scr" - | wc -l)
echo "screen file: $(wc -l < "$work/big.scr") lines, $((pages / 25)) pages"

for format in ansi utf8 html png; do
    best=$(best_of_three "$tackexport" --format="$format" "$work/big.scr" "$work/out.$format")
    memory=$(peak_kb "$tackexport" --format="$format" "$work/big.scr" "$work/out.$format")
    size=$(du -cb "$work"/out*."$format" 2>/dev/null | tail -n 1 | cut -f1)
    printf '%-5s %6.2f s  %6d KB peak  %9d bytes written\n' "$format" "$best" "$memory" "$size"
    rm -f "$work"/out*
done

# PNG on one core and on four: the pages are drawn and saved on every core
# the program may use.
if command -v taskset >/dev/null && [ "$(nproc)" -ge 4 ]; then
    mkdir "$work/one" "$work/four"
    one=$(best_of_three taskset -c 0 "$tackexport" "$work/big.scr" "$work/one/p.png")
    four=$(best_of_three taskset -c 0-3 "$tackexport" "$work/big.scr" "$work/four/p.png")
    same=yes
    for page in "$work"/one/*.png; do
        cmp -s "$page" "$work/four/${page##*/}" || same=no
    done
    printf 'png   %6.2f s on 1 core, %6.2f s on 4 (%.2f of one core); pages the same: %s\n' \
        "$one" "$four" "$(echo "$four / $one" | bc -l)" "$same"
    rm -rf "$work/one" "$work/four"
fi

# Memory stays flat: the body 13,500 times (about 44 MB, 19,700 pages).
{ head -n 1 "$news"; for _ in $(seq 45); do cat "$work/big.scr"; done; } > "$work/huge.scr"
for format in ansi html; do
    memory=$(peak_kb "$tackexport" --format="$format" "$work/huge.scr" "$work/huge.$format")
    printf '%-5s %6d KB peak for a screen file of %d bytes\n' "$format" "$memory" \
        "$(stat -c %s "$work/huge.scr")"
    rm -f "$work"/huge."$format"
done

# Start-up: 300 runs each, the mean.
mean_start_us() {
    local start end
    start=$(date +%s%N)
    for _ in $(seq 300); do "$@" >/dev/null; done
    end=$(date +%s%N)
    echo $(((end - start) / 300000))
}
viewer=$(mean_start_us "$bin/tackvue" --help)
help=$(mean_start_us "$tackexport" --help)
text=$(mean_start_us "$tackexport" --format=utf8 "$news" -)
printf 'start: tackvue --help %d us; tackexport --help %d us (%.2f times); ' "$viewer" "$help" \
    "$(echo "$help / $viewer" | bc -l)"
printf 'the example as UTF-8 to a pipe %d us (%.2f times)\n' "$text" "$(echo "$text / $viewer" | bc -l)"
